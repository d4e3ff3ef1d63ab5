"""The sandbox marketplace's shop side: keyword and picture search, listing pages, item
pages and the image host. Imported by server.py, whose docstring lists the pages and
the control calls; everything here runs under the handler that server.py dispatches.

Listing pages vary their markup from item to item the way real shop pages do, so a
reader written against them cannot lean on one page's markers: lazy pictures behind
data-src, data-original, data-lazy-src or a srcset that a script fills in only once
the picture scrolls into view, links around the picture or a title link beside it,
relative, absolute and protocol-relative URLs, badges inside a picture's link, and
items appended only when the page is scrolled near its end.
"""

import hashlib
import html
import json
import re
import struct
import urllib.parse
import zlib

SEARCH_PATH = "/search"
PICTURE_SEARCH_PATH = "/search/image"
PICTURE_RESULTS_PATH = "/search/image/results"
ITEM_PATH = "/item.htm"
ITEM_GONE_PATH = "/item-gone.htm"
PICTURE_PREFIX = "/p/"
PLACEHOLDER_PATH = "/static/blank.gif"
SHOP_SCRIPT_PATH = "/static/shop.js"
SHOP_STYLE_PATH = "/static/shop.css"
BADGES = {
    "/static/badge-shop.png": (16, 16, (255, 80, 0)),
    "/static/badge-new.png": (24, 24, (220, 30, 60)),
    "/static/badge-guarantee.png": (120, 40, (60, 150, 60)),
    "/static/logo-check.png": (100, 30, (255, 110, 20)),
}
CHECK_LOGO_PATH = "/static/logo-check.png"
# How the search-by-picture page lets a person pick the picture (scenario picture-upload-shape).
UPLOAD_SHAPES = ("visible", "button", "link", "drop")
# What a 429 answer asks the browser to wait, in seconds, unless the scenario says otherwise.
RETRY_AFTER = 30
# The bodies of refusals an item page may answer: title, heading, words.
STATUS_PAGES = {
    403: ("403 Forbidden", "抱歉！您的访问被拒绝",
          "您的网络环境存在异常，或您的访问过于频繁，本次访问已被拒绝。如有疑问，请联系客服。"),
    429: ("访问太频繁", "亲，访问太频繁了，请稍后再试",
          "系统检测到您的访问过于频繁，请 %(retry)d 秒后再刷新页面。"),
}
DEFAULT_PER_PAGE = 20
# Items a listing page holds in its markup; the rest arrive as the page is scrolled down.
FIRST_SHOWN = 12
MARKUP_VARIANTS = 6
PICTURE_LOG_LIMIT = 2000
DEMO_ITEMS = 48
DEMO_SIDE = 480
DEMO_WORDS = ["纯棉短袖T恤", "真皮男士钱包", "儿童保温杯", "陶瓷马克杯", "蓝牙耳机", "瑜伽垫",
              "不锈钢炒锅", "帆布双肩包", "羊毛围巾", "复古台灯", "手工香皂", "运动水壶"]
DEMO_SHOPS = ["晨光小铺", "山水家居", "木子旗舰店", "优品生活馆"]
GIF = bytes.fromhex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b")

STYLE = """
body{margin:0;font:13px/1.6 "WenQuanYi Micro Hei","Microsoft YaHei",sans-serif;color:#333;background:#f4f4f4}
.top{background:#ff5000;color:#fff;padding:8px 16px}
.top form{display:inline-block;margin-left:16px}
.top input[type=text]{width:320px;border:0;padding:4px 6px;font:inherit}
.top a{color:#fff;margin-left:12px}
.page{width:980px;margin:0 auto;background:#fff;padding:12px 20px 24px;min-height:420px}
.grid{overflow:hidden;margin:0;padding:0;list-style:none}
.card{float:left;width:220px;height:330px;margin:0 10px 14px 0;overflow:hidden}
.card img.main{width:220px;height:220px;display:block;background:#eee}
.card img.badge{position:absolute;margin:4px}
.card .title{margin:4px 0;height:40px;overflow:hidden}
.card .price{color:#ff5000;font-weight:bold}
.pager{clear:both;padding:12px 0}
.pager a,.pager span{margin-right:10px}
.booth{float:left;width:420px}
.booth #J_ImgBooth{width:400px;height:400px;display:block}
.thumbs{list-style:none;padding:0;overflow:hidden}
.thumbs li{float:left;margin-right:6px}
.thumbs img{width:60px;height:60px}
.detail{clear:both;padding-top:1600px}
.detail img{display:block;width:600px;margin:10px 0}
.empty{margin:60px 0;color:#999;font-size:16px}
.refusal{margin:60px 0;text-align:center}
.refusal h1{color:#ff5000;font-size:20px}
.upload-link{color:#3d7cd9;font-size:15px;text-decoration:underline;cursor:pointer}
.drop-area{width:420px;padding:40px 0;border:2px dashed #bbb;border-radius:6px;text-align:center;color:#999;font-size:15px}
.drop-area.over{border-color:#ff5000;color:#ff5000}
.drop-area .btn{display:inline-block;margin-left:12px;background:#ff5000;color:#fff;padding:4px 14px;border-radius:3px;cursor:pointer}
"""

SCRIPT = r"""
(function () {
  'use strict';
  var LAZY = ['data-src', 'data-original', 'data-lazy-src'];
  function fill(img) {
    if (img.getAttribute('data-filled')) return;
    img.setAttribute('data-filled', '1');
    for (var i = 0; i < LAZY.length; ++i)
      if (img.hasAttribute(LAZY[i])) img.src = img.getAttribute(LAZY[i]);
    if (img.hasAttribute('data-srcset')) img.srcset = img.getAttribute('data-srcset');
  }
  function inView(element) {
    var box = element.getBoundingClientRect();
    return box.bottom > -50 && box.top < window.innerHeight + 50;
  }
  // Half the pictures wait for an observer, the other half for the page's scroll events.
  var observer = 'IntersectionObserver' in window ? new IntersectionObserver(function (entries) {
    entries.forEach(function (entry) {
      if (entry.isIntersecting) { fill(entry.target); observer.unobserve(entry.target); }
    });
  }) : null;
  function watch(root) {
    Array.prototype.forEach.call(root.querySelectorAll('img.lazy-io'), function (img) {
      if (observer) observer.observe(img); else fill(img);
    });
  }
  function onScroll() {
    Array.prototype.forEach.call(document.querySelectorAll('img.lazy-scroll'), function (img) {
      if (inView(img)) fill(img);
    });
    more();
  }
  var waiting = document.getElementById('J_MoreItems');
  var queued = waiting ? JSON.parse(waiting.textContent) : [];
  // The rest of the page's items come in small batches once the end is near, each a
  // moment later, as if fetched.
  var fetching = false;
  function more() {
    if (!queued.length || fetching) return;
    var end = document.documentElement.scrollHeight - window.innerHeight - 400;
    if (window.scrollY < end) return;
    fetching = true;
    setTimeout(function () {
      var grid = document.getElementById('J_ItemList');
      var holder = document.createElement('div');
      holder.innerHTML = queued.splice(0, 8).join('');
      var added = [];
      while (holder.firstChild) { added.push(holder.firstChild); grid.appendChild(holder.firstChild); }
      added.forEach(function (node) { if (node.nodeType === 1) watch(node); });
      fetching = false;
      onScroll();
    }, 900);
  }
  watch(document);
  window.addEventListener('scroll', onScroll, { passive: true });
  onScroll();

  // Search by picture: the file input itself, or whatever opens it (a button, a link, the
  // button of a drop area), or a file dropped on the drop area.
  var input = document.getElementById('J_PictureFile');
  if (input) {
    var search = function (file) {
      var say = document.getElementById('J_Msg');
      say.textContent = '正在搜索…';
      fetch(input.getAttribute('data-action') + '?name=' + encodeURIComponent(file.name),
            { method: 'POST', body: file, credentials: 'same-origin' })
        .then(function (reply) { return reply.json(); })
        .then(function (answer) {
          if (!answer.results) throw new Error(answer.error || '搜索失败');
          window.location.assign(answer.results);
        })
        .catch(function (error) { say.textContent = error.message || '搜索失败'; });
    };
    Array.prototype.forEach.call(document.querySelectorAll('[data-opens="J_PictureFile"]'), function (opener) {
      opener.addEventListener('click', function (event) { event.preventDefault(); input.value = ''; input.click(); });
    });
    input.addEventListener('change', function () {
      if (input.files && input.files[0]) search(input.files[0]);
    });
    var drop = document.getElementById('J_PictureDrop');
    if (drop) {
      drop.addEventListener('dragover', function (event) { event.preventDefault(); drop.className = 'drop-area over'; });
      drop.addEventListener('dragleave', function () { drop.className = 'drop-area'; });
      drop.addEventListener('drop', function (event) {
        event.preventDefault();
        drop.className = 'drop-area';
        var files = event.dataTransfer && event.dataTransfer.files;
        if (files && files[0]) search(files[0]);
      });
    }
  }
})();
"""


def esc(text):
    return html.escape(str(text), quote=True)


def png(width, height, background, foreground=None):
    """A PNG of one colour, with a centred square of another when given."""
    rows = []
    for y in range(height):
        inside = foreground is not None and height // 4 <= y < height - height // 4
        if inside:
            side = width // 4
            row = bytes(background) * side + bytes(foreground) * (width - 2 * side) + bytes(background) * side
        else:
            row = bytes(background) * width
        rows.append(b"\x00" + row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
            + chunk(b"IEND", b""))


def demo_colour(key):
    digest = hashlib.sha256(key.encode("utf-8")).digest()
    return (64 + digest[0] % 160, 64 + digest[1] % 160, 64 + digest[2] % 160)


def demo_catalog():
    items = []
    for n in range(DEMO_ITEMS):
        number = str(5200100 + n)
        word = DEMO_WORDS[n % len(DEMO_WORDS)]
        gallery = ["/p/demo-%d.png" % n] + ["/p/demo-%d-%d.png" % (n, k) for k in range(1, 4)]
        items.append({"id": number, "title": "%s 第%d款" % (word, n // len(DEMO_WORDS) + 1),
                      "shop": DEMO_SHOPS[n % len(DEMO_SHOPS)], "price": "%d.00" % (19 + 7 * n),
                      "picture": gallery[0], "gallery": gallery, "details": ["/p/demo-%d-4.png" % n]})
    return {"items": items, "pages": {"per_page": DEFAULT_PER_PAGE}, "keywords": {}, "picture_results": None}


def demo_picture(path):
    found = re.fullmatch(r"/p/demo-(\d+)(?:-(\d+))?\.png", path)
    if not found:
        return None
    key = found.group(0)
    return png(DEMO_SIDE, DEMO_SIDE, demo_colour(key), demo_colour(key + "#"))


# ---- state kept on the sandbox ---------------------------------------------------------


def reset(sandbox):
    sandbox.catalog = demo_catalog()
    sandbox.generated = {}
    sandbox.picture_requests = []
    sandbox.searches = []
    sandbox.picture_searches = []
    sandbox.accepted = set()
    # Visits of each keyword search's first page: items listed only from or until a visit
    # change what a listing shows between two visits, as a marketplace's do.
    sandbox.visits = {}


def state(sandbox):
    return {
        "catalog": {"items": len(sandbox.catalog["items"]), "pages": sandbox.catalog["pages"]},
        "picture_requests": sandbox.picture_requests,
        "searches": sandbox.searches,
        "picture_searches": sandbox.picture_searches,
        "visits": sandbox.visits,
    }


def set_catalog(sandbox, value):
    """Replaces the catalog (called with the sandbox's lock held); (status, answer)."""
    items = value.get("items", [])
    if not isinstance(items, list):
        return 400, {"error": "items must be a list"}
    clean = []
    for item in items:
        if not isinstance(item, dict) or not str(item.get("id", "")).strip():
            return 400, {"error": "every item needs an id"}
        picture = str(item.get("picture", ""))
        gallery = [str(p) for p in item.get("gallery", [picture] if picture else [])]
        clean.append({"id": str(item["id"]), "title": str(item.get("title", "")), "shop": str(item.get("shop", "")),
                      "shop_id": str(item.get("shop_id", "")), "shop_no": str(item.get("shop_no", "")),
                      "price": str(item.get("price", "99.00")), "picture": picture or (gallery[0] if gallery else ""),
                      "gallery": gallery, "details": [str(p) for p in item.get("details", [])],
                      "from_visit": int(item.get("from_visit", 1)), "until_visit": int(item.get("until_visit", 0))})
    pages = dict(value.get("pages", {}))
    try:
        pages["per_page"] = max(1, int(pages.get("per_page", DEFAULT_PER_PAGE)))
    except (TypeError, ValueError):
        return 400, {"error": "per_page must be a number"}
    keywords = {str(k): [str(i) for i in v] for k, v in dict(value.get("keywords", {})).items()}
    results = value.get("picture_results")
    sandbox.catalog = {"items": clean, "pages": pages, "keywords": keywords,
                       "picture_results": [str(i) for i in results] if isinstance(results, list) else None}
    return 200, {"items": len(clean)}


def set_accepted(sandbox, value):
    """Marks items as if a complaint about each had been accepted (called with the lock
    held); (status, answer)."""
    items = value.get("items", [])
    if not isinstance(items, list):
        return 400, {"error": "items must be a list"}
    sandbox.accepted.update(str(n).lstrip("0") for n in items)
    return 200, {"accepted": sorted(sandbox.accepted)}


# ---- pages -----------------------------------------------------------------------------


def serve_get(handler, path, query):
    """Serves the shop's GET pages; False when the path is not one of them."""
    if path == SEARCH_PATH:
        keywords = query.get("q", "")
        with handler.sandbox.lock:
            handler.sandbox.searches.append({"q": keywords, "page": page_number(query)})
            visits = handler.sandbox.visits
            if page_number(query) == 1:
                visits[keywords] = visits.get(keywords, 0) + 1
            visit = max(1, visits.get(keywords, 1))
            items = [item for item in keyword_results(handler.sandbox.catalog, keywords)
                     if item.get("from_visit", 1) <= visit and (not item.get("until_visit") or visit <= item["until_visit"])]
        base = SEARCH_PATH + "?q=" + urllib.parse.quote(keywords, safe="")
        listing(handler, "%s - 搜索" % keywords, keywords, items, base, page_number(query))
    elif path == PICTURE_SEARCH_PATH:
        picture_search_page(handler)
    elif path == PICTURE_RESULTS_PATH:
        with handler.sandbox.lock:
            searches = handler.sandbox.picture_searches
            known = query.get("s", "").isdigit() and 0 < int(query["s"]) <= len(searches)
            items = picture_results(handler.sandbox.catalog) if known else []
        if not known:
            handler.send(404, "<h1>404 Not Found</h1>")
        else:
            listing(handler, "以图搜图的结果", "", items, PICTURE_RESULTS_PATH + "?s=" + query["s"],
                    page_number(query))
    elif path == ITEM_PATH:
        item_page(handler, query)
    elif path == ITEM_GONE_PATH:
        gone_page(handler)
    elif path.startswith(PICTURE_PREFIX):
        picture(handler, path)
    elif path in BADGES:
        width, height, colour = BADGES[path]
        handler.send(200, png(width, height, colour), "image/png")
    elif path == PLACEHOLDER_PATH:
        handler.send(200, GIF, "image/gif")
    elif path == SHOP_SCRIPT_PATH:
        handler.send(200, SCRIPT, "text/javascript; charset=utf-8")
    elif path == SHOP_STYLE_PATH:
        handler.send(200, STYLE, "text/css; charset=utf-8")
    else:
        return False
    return True


def serve_post(handler, path, query):
    """Takes the picture a search-by-picture page uploads; False for other paths."""
    if path != PICTURE_SEARCH_PATH:
        return False
    data = handler.body()
    if not data:
        handler.send_json(200, {"error": "图片是空的"})
        return True
    with handler.sandbox.lock:
        searches = handler.sandbox.picture_searches
        searches.append({"n": len(searches) + 1, "name": query.get("name", ""), "size": len(data),
                         "sha256": hashlib.sha256(data).hexdigest()})
        number = len(searches)
    handler.send_json(200, {"results": "%s?s=%d" % (PICTURE_RESULTS_PATH, number)})
    return True


def page_number(query):
    text = query.get("page", "1")
    return int(text) if text.isdigit() and int(text) > 0 else 1


def keyword_results(catalog, keywords):
    chosen = catalog["keywords"].get(keywords.strip())
    if chosen is not None:
        return items_by_id(catalog, chosen)
    words = [w.lower() for w in keywords.split()]
    return [item for item in catalog["items"] if not words or any(w in item["title"].lower() for w in words)]


def picture_results(catalog):
    chosen = catalog["picture_results"]
    return list(catalog["items"]) if chosen is None else items_by_id(catalog, chosen)


def items_by_id(catalog, numbers):
    index = {item["id"]: item for item in catalog["items"]}
    return [index[n] for n in numbers if n in index]


def shell(handler, title, keywords, content):
    text = ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8"><title>%s</title>'
            '<link rel="stylesheet" href="%s"></head>\n<body><div class="top">沙盒市场'
            '<form action="%s" method="get" role="search"><input type="text" name="q" value="%s" '
            'aria-label="搜索宝贝"> <button type="submit">搜索</button></form>'
            '<a href="%s">以图搜图</a></div>\n<div class="page">%s</div>%s'
            '<script src="%s"></script></body></html>\n'
            % (esc(title), SHOP_STYLE_PATH, SEARCH_PATH, esc(keywords), PICTURE_SEARCH_PATH, content,
               handler.stall_markup(), SHOP_SCRIPT_PATH))
    handler.send(200, text)


def image_url(handler, path, style):
    """A picture's address as a page writes it: 'host' (absolute on the image host),
    'protocol' (protocol-relative on the image host) or 'local' (as given)."""
    if path.startswith(("http:", "https:", "//")) or style == "local":
        return path
    host = "img.localhost:%d" % handler.sandbox.port
    return ("//%s%s" if style == "protocol" else "http://%s%s") % (host, path)


def shop_id(item):
    """The item's shop's seller id: the catalog's, else one made from the shop's name."""
    if item.get("shop_id"):
        return item["shop_id"]
    return str(100000 + int(hashlib.sha256(item["shop"].encode("utf-8")).hexdigest()[:8], 16) % 900000)


def shop_number(item):
    """The shop's own number, which is not its seller's: a marketplace numbers shops and
    sellers apart. The catalog's "shop_no", else one made from the seller's id."""
    return item.get("shop_no") or "9" + shop_id(item)


def shop_host(handler, item):
    return "//shop%s.localhost:%d/" % (shop_number(item), handler.sandbox.port)


def listed_shop(handler, item, position):
    """The shop as a listing card shows it, one of the ways marketplaces do: a link to the
    shop's own host, a link with the seller's id, a box carrying the id with the name inside,
    or nothing at all (the item page tells)."""
    if not item["shop"]:
        return ""
    way = position % 4
    if way == 0:
        return '<a class="shop" href="%s">%s</a>' % (shop_host(handler, item), esc(item["shop"]))
    if way == 1:
        return '<a class="shopname" href="/shop.htm?user_id=%s">%s</a>' % (shop_id(item), esc(item["shop"]))
    if way == 2:
        return '<div class="seller" data-seller-id="%s"><span>%s</span></div>' % (shop_id(item), esc(item["shop"]))
    return ""


def card(handler, item, position):
    """One item of a listing, in one of the markup variants a marketplace mixes."""
    port = handler.sandbox.port
    number, title, picture = item["id"], esc(item["title"]), item["picture"]
    price = '<p class="price">¥%s</p>' % esc(item["price"])
    shop = listed_shop(handler, item, position)
    variant = position % MARKUP_VARIANTS
    if variant == 0:
        # data-src seen by an observer; the title is a link of its own under the picture.
        link = "/item.htm?id=%s&amp;spm=list.%d" % (number, position)
        body = ('<a href="%s" target="_blank"><img class="main lazy-io" src="%s" data-src="%s" width="220" '
                'height="220"></a><p class="title"><a href="%s">%s</a></p>%s%s'
                % (link, PLACEHOLDER_PATH, esc(image_url(handler, picture, "local")), link, title, price, shop))
    elif variant == 1:
        # data-original filled on scroll; picture and title inside one absolute link.
        link = "http://127.0.0.1:%d/item.htm?spm=a1z10.%d&amp;id=%s" % (port, position, number)
        body = ('<a class="pic-title" href="%s"><img data-original="%s" alt="" class="main lazy-scroll" src="%s">'
                '<span class="title">%s</span></a>%s%s'
                % (link, esc(image_url(handler, picture, "host")), PLACEHOLDER_PATH, title, price, shop))
    elif variant == 2:
        # data-lazy-src, protocol-relative link and picture; the title only in the picture's title.
        link = "//127.0.0.1:%d/item.htm?id=%s" % (port, number)
        body = ('<a href="%s"><img title="%s" src="%s" class="main lazy-io" data-lazy-src="%s"></a>%s%s'
                % (link, title, PLACEHOLDER_PATH, esc(image_url(handler, picture, "protocol")), price, shop))
    elif variant == 3:
        # A srcset that only exists once the picture has been scrolled into view.
        sizes = "%s?w=160 160w, %s 800w, %s?w=320 320w" % (
            image_url(handler, picture, "local"), image_url(handler, picture, "protocol"),
            image_url(handler, picture, "host"))
        body = ('<a href="/item.htm?id=%s"><img class="main lazy-scroll" src="%s" data-srcset="%s" sizes="220px" '
                'alt="%s"></a>%s%s' % (number, PLACEHOLDER_PATH, esc(sizes), title, price, shop))
    elif variant == 4:
        # A badge ahead of the picture inside the link, a srcset from the start, the title beside.
        link = "/item.htm?ID=%s" % number
        sizes = "%s?w=240 240w, %s 480w" % (image_url(handler, picture, "host"), image_url(handler, picture, "host"))
        body = ('<a href="%s"><img class="badge" src="/static/badge-new.png" width="24" height="24" alt="新品">'
                '<img class="main" srcset="%s" src="%s?w=240" alt=""></a><div class="title"><a href="%s" '
                'title="%s">%s</a></div>%s%s'
                % (link, esc(sizes), esc(image_url(handler, picture, "host")), link, title, title, price, shop))
    else:
        # A plain picture the browser itself loads late; the title is marked up inside the link.
        link = "/item.htm?spm=x&amp;id=%s#detail" % number
        body = ('<a href="%s"><img src="%s" class="main" loading="lazy" width="220" height="220" alt="商品图">'
                '<em class="title">%s</em></a>%s%s'
                % (link, esc(image_url(handler, picture, "host")), title, price, shop))
    return '<li class="card">%s</li>' % body


def listing(handler, title, keywords, items, base, page):
    with handler.sandbox.lock:
        per_page = handler.sandbox.catalog["pages"]["per_page"]
    pages = max(1, (len(items) + per_page - 1) // per_page)
    first = (page - 1) * per_page
    shown = items[first:first + per_page]
    cards = [card(handler, item, first + i) for i, item in enumerate(shown)]
    if not cards:
        content = '<p class="empty">没有找到相关的宝贝</p>'
    else:
        content = ('<p>共 %d 件宝贝</p><a href="/promo.htm?from=list"><img src="/static/badge-guarantee.png" '
                   'alt="品质保证"></a><ul class="grid" id="J_ItemList">%s</ul>'
                   '<script type="application/json" id="J_MoreItems">%s</script>%s'
                   % (len(items), "".join(cards[:FIRST_SHOWN]),
                      json.dumps(cards[FIRST_SHOWN:]).replace("</", "<\\/"), pager(base, page, pages)))
    shell(handler, title, keywords, content)


def pager(base, page, pages):
    """Page links; odd pages mark the next one with rel=next, even pages only by its words."""
    parts = []
    if page > 1:
        parts.append('<a href="%s&amp;page=%d">上一页</a>' % (esc(base), page - 1))
    for n in range(1, pages + 1):
        parts.append('<span>%d</span>' % n if n == page else '<a href="%s&amp;page=%d">%d</a>' % (esc(base), n, n))
    if page < pages:
        if page % 2:
            parts.append('<a rel="next" href="%s&amp;page=%d" aria-label="下一页">&gt;</a>' % (esc(base), page + 1))
        else:
            parts.append('<a class="next" href="%s&amp;page=%d">下一页</a>' % (esc(base), page + 1))
    return '<div class="pager">%s</div>' % "".join(parts)


def picture_search_page(handler):
    """The search-by-picture page in the shape the picture-upload-shape scenario names."""
    shape = handler.scenario("picture-upload-shape")
    hidden = ('<input id="J_PictureFile" type="file" accept="image/*" style="display:none" aria-label="图片" '
              'data-action="%s">' % PICTURE_SEARCH_PATH)
    if shape == "visible":
        # The file input itself, as the browser draws it: the person clicks it.
        picker = ('<p><input id="J_PictureFile" type="file" accept="image/*" aria-label="选择图片" '
                  'data-action="%s"></p>' % PICTURE_SEARCH_PATH)
    elif shape == "link":
        picker = ('<a href="javascript:;" id="J_PictureLink" class="upload-link" data-opens="J_PictureFile">'
                  '上传图片</a>' + hidden)
    elif shape == "drop":
        picker = ('<div id="J_PictureDrop" class="drop-area">把图片拖到这里'
                  '<span id="J_PictureDropButton" class="btn" data-opens="J_PictureFile">选择图片</span></div>' + hidden)
    else:
        picker = '<button id="J_PictureSearch" type="button" data-opens="J_PictureFile">上传图片</button>' + hidden
    content = ('<h1>以图搜图</h1><p>上传一张图片，找出用了同样图片的宝贝。</p>%s<p class="msg" id="J_Msg"></p>'
               % picker)
    shell(handler, "以图搜图", "", content)


def item_page(handler, query):
    # Listings write the parameter in any letter case ("ID=" too); the page answers to each.
    number = next((value for key, value in query.items() if key.lower() == "id"), "")
    with handler.sandbox.lock:
        found = [item for item in handler.sandbox.catalog["items"] if item["id"] == number]
    if not found:
        return handler.send(404, "<h1>宝贝不存在</h1>")
    status, retry = answered_status(handler, number)
    if status:
        return status_page(handler, status, retry)
    if listed(handler, "item-page-drops", number):
        # Closed without a word, as a connection cut on the way: the browser gets no page.
        handler.close_connection = True
        return None
    if listed(handler, "item-page-login", number):
        # Sent to the log-in page, which sends the person back here once logged in.
        return handler.login_redirect(handler.path)
    if listed(handler, "item-page-check", number):
        return check_page(handler)
    item = found[0]
    gallery = item["gallery"] or [item["picture"]]
    fate = after_complaint(handler, number)
    if fate == "takedown":
        return handler.send(404, "<h1>宝贝不存在</h1>")
    if fate == "gone-page":
        return gone_page(handler)
    if fate == "gone-redirect":
        return handler.redirect("%s?id=%s" % (ITEM_GONE_PATH, urllib.parse.quote(number, safe="")), status=302)
    if fate == "replace":
        gallery = ["/p/demo-%s.png" % number, "/p/demo-%s-1.png" % number]
        item = dict(item, gallery=gallery, details=[])
    thumbs = []
    for k, path in enumerate(gallery):
        url = esc(image_url(handler, path, "host"))
        # Thumbnails past the first few load only once they are seen.
        if k < 3:
            thumbs.append('<li><img src="%s" alt=""></li>' % url)
        else:
            thumbs.append('<li><img class="lazy-io" src="%s" data-src="%s" alt=""></li>' % (PLACEHOLDER_PATH, url))
    details = "".join('<img class="lazy-scroll" src="%s" data-original="%s" alt="">'
                      % (PLACEHOLDER_PATH, esc(image_url(handler, path, "protocol"))) for path in item["details"])
    shape = page_shape(handler)
    if shape is not None:
        return shaped_item_page(handler, item, gallery, thumbs, details, shape)
    content = ('<div class="booth"><img id="J_ImgBooth" src="%s" alt="%s"><ul class="thumbs" id="J_UlThumb">%s</ul>'
               '</div><h1>%s</h1>%s'
               '<p class="price">¥%s</p><p><img src="/static/badge-guarantee.png" alt="品质保证"></p>'
               '<div class="detail" id="J_Detail">%s</div>'
               % (esc(image_url(handler, gallery[0], "host")), esc(item["title"]), "".join(thumbs),
                  esc(item["title"]), page_shop(handler, item), esc(item["price"]), details))
    shell(handler, item["title"], "", content)


def page_shop(handler, item):
    """The shop as an item page shows it, one of three ways by the item's number: a link to
    the shop's host with its name, the seller's id and the shop's name in the page's
    configuration script, or a hidden field with the id beside the name."""
    if not item["shop"]:
        return ""
    badge = '<img src="/static/badge-shop.png" width="16" height="16" alt="">'
    way = int(item["id"]) % 3 if item["id"].isdigit() else 0
    if way == 0:
        return '<p class="shop-info">%s <a class="shop-link" href="%s">%s</a></p>' % (
            badge, shop_host(handler, item), esc(item["shop"]))
    if way == 1:
        return ('<script>var g_config = {itemId: %s, sellerId: %s, shopName: %s};</script>'
                '<p class="shop-info">%s <span class="shop-name">%s</span></p>'
                % (json.dumps(item["id"]), json.dumps(shop_id(item)), json.dumps(item["shop"]).replace("</", "<\\/"),
                   badge, esc(item["shop"])))
    return ('<p class="shop-info">%s <input type="hidden" name="seller_id" value="%s"><span class="shop-name">%s</span></p>'
            % (badge, shop_id(item), esc(item["shop"])))


def gone_page(handler):
    """The marketplace's own "not found" page: its logo and badges, no picture of an item;
    with item-page-shape, the recommendations an item page shows (the original among them)."""
    content = ('<p><img src="/static/badge-guarantee.png" alt="沙盒市场"></p><h1>商品不存在</h1>'
               '<p class="empty">您查看的宝贝不存在或已下架。<img src="/static/badge-new.png" alt=""></p>')
    shape = page_shape(handler)
    if shape is not None:
        content += promoted_block(handler, shape) + recommendations(handler, shape, "")
    shell(handler, "商品不存在", "", content)


# ---- item pages as marketplaces build them (item-page-shape) -------------------------------


def page_shape(handler):
    """The item-page-shape scenario as a dict, or None when it is off."""
    shape = handler.scenario("item-page-shape")
    return shape if isinstance(shape, dict) else None


def markup_of(shape):
    try:
        return int(shape.get("markup", 0)) % 3
    except (TypeError, ValueError):
        return 0


def seller_link(handler, item, way):
    """A link to an item's shop as the other parts of a page write it: its host or its seller's number."""
    if way == 0:
        return shop_host(handler, item)
    if way == 1:
        return "//store.localhost:%d/shop/view_shop.htm?user_number_id=%s" % (handler.sandbox.port, shop_id(item))
    return "/shop.htm?user_id=%s" % shop_id(item)


def promoted_block(handler, shape):
    """A paid placement for another shop, above the item, with a picture in its link."""
    if shape.get("promoted") is False:
        return ""
    shop = {"shop": "特惠工厂店", "shop_id": "777001"}
    link = esc(seller_link(handler, shop, 0))
    picture = esc(image_url(handler, "/p/demo-990.png", "host"))
    name = esc(shop["shop"])
    m = markup_of(shape)
    if m == 0:
        return ('<div class="ad-top"><a href="%s"><img src="%s" width="300" height="300" alt="">'
                '推广 · 店铺%s · 限时特惠</a></div>' % (link, picture, name))
    if m == 1:
        return ('<section><span>广告</span><a href="/promo.htm?shop=%s"><img src="%s" width="300" height="300"></a>'
                ' <a href="/shop.htm?user_id=%s">店铺%s · 限时特惠</a></section>'
                % (shop["shop_id"], picture, shop["shop_id"], name))
    return ('<table><tr><td><a href="%s"><img src="%s" style="width:300px;height:300px"></a></td>'
            '<td>推广 · <a href="%s">店铺%s</a> · 限时特惠</td></tr></table>' % (link, picture, link, name))


def recommendations(handler, shape, number):
    """The column of other items before the item's pictures: each its listing picture and
    its shop's link, written one of three ways."""
    with handler.sandbox.lock:
        index = {item["id"]: item for item in handler.sandbox.catalog["items"]}
    port = handler.sandbox.port
    m = markup_of(shape)
    entries = []
    for other in [str(n) for n in shape.get("recommended", [])]:
        if other == number or other not in index:
            continue
        item = index[other]
        picture = esc(image_url(handler, item["picture"], "host"))
        title = esc(item["title"])
        shop = esc(item["shop"] or "好店")
        if m == 0:
            link = "/item.htm?id=%s" % other
            entries.append('<li><a href="%s"><img src="%s" width="220" height="220" alt=""></a>'
                           '<p><a href="%s">%s</a></p><a href="%s">%s</a></li>'
                           % (link, picture, link, title, esc(seller_link(handler, item, 0)), shop))
        elif m == 1:
            # The picture beside the link, not inside it.
            entries.append('<div><div><img src="%s" style="width:220px;height:220px"></div>'
                           '<a href="//127.0.0.1:%d/item.htm?spm=rec.1&amp;ID=%s">%s</a>'
                           '<span data-seller-id="%s">%s</span></div>' % (picture, port, other, title, shop_id(item), shop))
        else:
            entries.append('<td><a href="http://127.0.0.1:%d/item.htm?id=%s&amp;from=rec"><img srcset="%s 480w" '
                           'src="%s" width="220" height="220"></a><br><a href="%s">%s</a></td>'
                           % (port, other, picture, picture, esc(seller_link(handler, item, 2)), shop))
    if not entries:
        return ""
    if m == 0:
        return '<div class="col-rec"><h3>看了又看</h3><ul>%s</ul></div>' % "".join(entries)
    if m == 1:
        return '<aside><div>猜你喜欢</div>%s</aside>' % "".join(entries)
    return '<table><caption>店铺推荐</caption><tr>%s</tr></table>' % "".join(entries)


def shaped_item_page(handler, item, gallery, thumbs, details, shape):
    """An item page with a promoted block above it, recommendations before its pictures, and
    its shop below it and in its configuration (three ways, by the markup)."""
    m = markup_of(shape)
    shop = ""
    if item["shop"]:
        name = esc(item["shop"])
        if m == 0:
            config = {"itemId": item["id"], "sellerId": shop_id(item), "shopId": shop_number(item), "shopName": item["shop"]}
            shop = ('<div class="seller"><img src="/static/badge-shop.png" width="16" height="16" alt="">'
                    '<a href="%s">%s</a> <a href="%s">进店逛逛</a></div>'
                    % (esc(shop_host(handler, item)), name, esc(shop_host(handler, item))))
        elif m == 1:
            config = {"itemId": item["id"], "userId": shop_id(item), "shopName": item["shop"]}
            shop = '<p>掌柜：<a href="%s">%s</a></p>' % (esc(seller_link(handler, item, 1)), name)
        else:
            config = {"itemId": item["id"]}
            shop = ('<dl><dt>店铺</dt><dd><input type="hidden" name="seller_id" value="%s">'
                    '<a href="%s">%s</a></dd></dl>' % (shop_id(item), esc(shop_host(handler, item)), name))
        shop += '<script>var g_config = %s;</script>' % json.dumps(config, ensure_ascii=False).replace("</", "<\/")
    main = ('<div class="booth"><img id="J_ImgBooth" src="%s" alt="%s"><ul class="thumbs">%s</ul></div>'
            % (esc(image_url(handler, gallery[0], "host")), esc(item["title"]), "".join(thumbs)))
    content = ('%s<div class="main">%s%s<h1>%s</h1><p class="price">¥%s</p>%s'
               '<div class="detail">%s</div></div>'
               % (promoted_block(handler, shape), recommendations(handler, shape, item["id"]), main,
                  esc(item["title"]), esc(item["price"]), shop, details))
    shell(handler, item["title"], "", content)


def status_page(handler, status, retry):
    """An item page's refusal or failure as the marketplace words it; a 429 says when to
    come back (Retry-After)."""
    if status not in STATUS_PAGES:
        return handler.send(status, "<h1>%d 服务器出错了</h1>" % status)
    title, heading, words = STATUS_PAGES[status]
    text = ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8"><title>%s</title>'
            '<link rel="stylesheet" href="%s"></head>\n<body><div class="top">沙盒市场</div>\n'
            '<div class="page"><div class="refusal"><p><img src="/static/badge-guarantee.png" alt="沙盒市场"></p>'
            '<h1>%s</h1><p>%s</p><p><a href="/">返回首页</a></p></div></div></body></html>\n'
            % (esc(title), SHOP_STYLE_PATH, esc(heading), esc(words % {"retry": retry})))
    headers = [("Retry-After", str(retry))] if status == 429 else []
    handler.send(status, text, headers=headers)


def check_page(handler):
    """The slider check a marketplace puts before a page it finds asked for too often: its
    own small logo, a track and a knob to drag, no picture of an item."""
    text = ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8"><title>验证码拦截</title><style>'
            'body{margin:0;font:14px/1.6 sans-serif;color:#333;background:#fff}'
            '.captcha-box{width:340px;margin:80px auto;text-align:center}'
            '.nc-container{margin:18px 0}'
            '.nc_scale{position:relative;width:300px;height:34px;margin:0 auto;background:#e8e8e8}'
            '.nc_bg{position:absolute;left:0;top:0;width:0;height:34px;background:#7ac23c}'
            '.btn_slide{position:absolute;left:0;top:0;width:40px;height:32px;line-height:32px;border:1px solid #ccc;'
            'background:#fff;cursor:move;user-select:none}'
            '.scale_text{line-height:34px;color:#9c9c9c;user-select:none}</style></head>\n'
            '<body><div class="captcha-box" id="J_CaptchaBox"><p><img src="%s" width="100" height="30" alt="安全验证"></p>'
            '<h1 style="font-size:16px">亲，请拖动下方滑块完成验证</h1>'
            '<div id="nc_1_wrapper" class="nc-container"><div id="nc_1_n1t" class="nc_scale">'
            '<div id="nc_1__bg" class="nc_bg"></div>'
            '<span id="nc_1_n1z" class="nc_iconfont btn_slide" role="slider" aria-label="滑块">&gt;&gt;</span>'
            '<div id="nc_1__scale_text" class="scale_text slidetounlock">'
            '<span class="nc-lang-cnt">请按住滑块，拖动到最右边</span></div></div></div>'
            '<p class="captcha-tip">为了保障您的账号安全，请完成验证后继续访问。</p></div></body></html>\n'
            % CHECK_LOGO_PATH)
    handler.send(200, text)


def accepted_items(sandbox):
    """The item numbers of the complaints the marketplace accepted, and of those a test
    marked as accepted (called with the lock held)."""
    numbers = set()
    for submission in sandbox.submissions:
        found = re.search(r"[?&]id=(\d+)", submission["fields"].get("toMemberItemUrl", ""), re.I)
        if submission["success"] and found:
            numbers.add(found.group(1).lstrip("0"))
    return numbers | sandbox.accepted


def after_complaint(handler, number):
    """What the shop did to an item once a complaint about it was accepted, as the
    after-complaint scenario plans it: "takedown", "gone-page", "gone-redirect", "replace"
    or None."""
    with handler.sandbox.lock:
        plan = handler.sandbox.scenarios.get("after-complaint") or {}
        fate = plan.get(number) if isinstance(plan, dict) else None
        return fate if fate and number.lstrip("0") in accepted_items(handler.sandbox) else None


def answered_status(handler, number):
    """The status the item-page-status scenario has the item's page answer (0: none) and,
    for a 429, the seconds its Retry-After asks for: {item: status} or {item: {"status",
    "retry_after"}}."""
    with handler.sandbox.lock:
        statuses = handler.sandbox.scenarios.get("item-page-status") or {}
        planned = statuses.get(number, 0) if isinstance(statuses, dict) else 0
    if isinstance(planned, dict):
        return int(planned.get("status", 0)), int(planned.get("retry_after", RETRY_AFTER))
    return int(planned), RETRY_AFTER


def listed(handler, scenario, number):
    """Whether the scenario lists the item: a list of numbers, {"items": [...]}, or (from
    the command line) numbers separated by commas."""
    with handler.sandbox.lock:
        value = handler.sandbox.scenarios.get(scenario) or []
    if isinstance(value, dict):
        value = value.get("items", [])
    elif isinstance(value, str):
        value = value.split(",")
    return isinstance(value, list) and number in [str(n).strip() for n in value]


def picture(handler, path):
    """The image host: planted files first, then the demo pictures; every request noted."""
    sb = handler.sandbox
    with sb.lock:
        sb.picture_requests.append({"path": handler.path, "host": handler.headers.get("Host", ""),
                                    "referer": handler.headers.get("Referer", ""),
                                    "cookie": bool(handler.headers.get("Cookie")),
                                    "agent": handler.headers.get("User-Agent", "")})
        del sb.picture_requests[:-PICTURE_LOG_LIMIT]
        served = sb.files.get(path)
        data = sb.generated.get(path)
        refused = sb.scenarios.get("picture-refused") or []
    if isinstance(refused, list) and path in refused:
        return handler.send(403, "<h1>403 Forbidden</h1>")
    banner = re.fullmatch(r"/p/banner-(\d{2,4})x(\d{2,4})\.png", path)
    if served is None and data is None and banner:
        data = png(int(banner.group(1)), int(banner.group(2)), (250, 120, 40), (255, 230, 200))
    if served is not None:
        return handler.send(200, served[0], served[1])
    if data is None:
        data = demo_picture(path)
        if data is None:
            return handler.send(404, "<h1>404 Not Found</h1>")
        with sb.lock:
            sb.generated[path] = data
    handler.send(200, data, "image/png")
