#!/usr/bin/env python3
"""Sandbox marketplace: the pages Morvane Pictrel works on, served on 127.0.0.1 only.

Start:
    python3 server.py --port 0 --port-file FILE [--scenario NAME[=VALUE] ...] [--watch-stdin]
        --port 0          pick a free port; the port is written to --port-file once listening
        --scenario        switch a scenario on from the start (see SCENARIOS); repeatable
        --serve-file P=F  serve the bytes of file F at URL path P (e.g. the program file)
        --watch-stdin     exit when standard input closes (the test that started us died)
        --verbose         log every request to standard error

Pages (UTF-8 unless said otherwise):
    /kelvane/pictrel/banner.htm          the maker's banner and version page (GB18030 by
                                         default): "新版<note>|" and then "最新版本：<version><"
                                         (the note comes first: "最新版本" holds "新版" itself)
    /support/main/daotu/complainImageCommit.htm
                                         the complaint form. Not logged in: a log-in form.
                                         Step 1: field "toMemberItemUrl", upload button
                                         "J_UploaderBtn_Complain", hidden field
                                         "J_Urls_Complain" (gets the uploaded image's URL),
                                         step button "bidi-form-<digits>". Step 2 (?step=2):
                                         "memberItemUrl", "note", upload buttons
                                         "J_UploaderBtn_Highlights" / "J_UploaderBtn_Other",
                                         queues "J_UploaderQueue_Highlights" (then <h3>其它凭证)
                                         and "J_UploaderQueue_Other" (then <label>留言) of five
                                         <li> slots each, final button "bidi-form-<digits>".
                                         Final page (?step=done): "亲，您已提交成功..." or a
                                         failure text.
    /support/main/picViewHistory.htm     complaint history: one <li> per line, e.g.
                                         "商品编号:35012345678 2012-05-01 ..."
    /member/login.jhtml                  log-in form; POST sets the persistent cookie
                                         "sandbox_login" (Max-Age 30 days) and redirects back
    /support/upload.json?queue=Q&slot=N&name=F   POST raw file bytes (logged in only); answers
                                         {"url": "http://img.localhost:PORT/img/<n>.<ext>"} or
                                         {"error": "..."}. Image URLs start "http://img" so the
                                         page's queue items carry the "://img" marker;
                                         *.localhost is loopback for the browser.
    /img/<n>.<ext>                       the bytes of upload n
  The shop side (shop.py), on the planted catalog (see /__sandbox/catalog):
    /search?q=<words, UTF-8 percent-encoded>&page=N
                                         keyword search: a listing of the items whose title
                                         holds any of the words (all items for no words), or
                                         the catalog's "keywords" list for exactly that q
    /search/image                        search by picture, in the shape picture-upload-shape names:
                                         the file input "J_PictureFile" itself, or an element that
                                         opens it (button "J_PictureSearch" by default); the chosen
                                         (or dropped) file is POSTed raw to /search/image?name=F,
                                         which answers {"results": "/search/image/results?s=<n>"}
                                         and the page goes there: a listing of the catalog's
                                         "picture_results" (all items when not given)
    listing pages                        per_page items in a grid (#J_ItemList); the first 12 in the
                                         markup, the rest appended 8 at a time, each batch 0.9 s
                                         after the end of the page comes near. Item links carry the number as "id" (any case),
                                         relative, absolute or protocol-relative. Markup varies by
                                         position (0-based over the whole result) modulo 6:
                                         0 data-src (observer) + title link under the picture;
                                         1 data-original (scroll) + title inside the picture's link;
                                         2 data-lazy-src (observer), title only in the img's title;
                                         3 data-srcset set as srcset on scroll (160w, 800w, 320w;
                                         the 800w one is the picture itself), title in alt;
                                         4 a badge before the picture in the link, srcset (240w,
                                         480w), title link beside; 5 plain src, loading=lazy,
                                         title inside the link. Pictures whose path is not absolute
                                         are written on the image host http://img.localhost:PORT,
                                         except variant 0 and the 160w entry (relative). The next
                                         page: <a rel="next"> on odd pages, a link "下一页" on even.
    /item.htm?id=N                       item page: main picture #J_ImgBooth, every gallery picture
                                         as a thumbnail (from the fourth on lazy), "details"
                                         pictures far below (lazy), badges of 16x16 and 120x40; with
                                         item-page-shape, a promoted shop, recommendations and the
                                         seller's block around them
    /item-gone.htm?id=N                  the marketplace's "item gone" page (商品不存在): its logo and
                                         badges, no picture of an item, no log-in form, no check
    /p/<name>                            the image host (any host name, e.g. img.localhost):
                                         files planted with /__sandbox/file, else demo PNGs
                                         (/p/demo-<n>[-<k>].png, 480x480); every request is noted

Control API for tests (JSON in and out):
    GET  /__sandbox/state       {"port", "scenarios", "logins", "uploads": [{n, queue, slot,
                                name, size, sha256, url, accepted, error}], "posts": [{step,
                                fields}], "submissions": [{fields, success, complaint_image:
                                {n, name, size, sha256} of the upload whose URL the complaint
                                was submitted with, or null}], "history",
                                "banner", "requests": [[method, path, time], ...] (last 500; time
                                in seconds as the request came, on a clock that only goes on),
                                "stalls": {"browser"|"program": {begun, closed (the client
                                gave up), answered}} (the program: not QtWebEngine's agent),
                                "catalog": {"items", "pages"}, "searches": [{q, page}],
                                "picture_searches": [{n, name, size, sha256}],
                                "picture_requests": [{path, host, referer, cookie: bool, agent}]
                                (last 2000)}
    POST /__sandbox/scenario    {"slow-page": 4, "expired-login": true, "upload-rejected": null}
                                sets (value) or clears (null/false) scenarios; answers the set
    POST /__sandbox/reset       forgets uploads, posts, submissions, sessions and requests;
                                scenarios, history and banner go back to their start values
    POST /__sandbox/history     {"lines": [...]} the history page's lines, or
                                {"date": "2012-05-01"} the date written after accepted items
    POST /__sandbox/banner      {"version": "1.3", "note": "...", "charset": "gb18030"|"utf-8"|""}
                                (charset "" sends GB18030 bytes without declaring a charset)
    POST /__sandbox/catalog     {"items": [{"id", "title", "shop", "price", "picture", "gallery":
                                [paths], "details": [paths], "from_visit": n, "until_visit": m}],
                                "pages": {"per_page": 20},
                                "keywords": {"q": [ids]}, "picture_results": [ids]} replaces
                                the shop's catalog (a demo catalog of 48 items until then;
                                reset brings it back). An item may give its seller's number
                                "shop_id" and its shop's own number "shop_no" (the shop's host
                                shop<shop_no>.localhost; else "9" and the seller's number)
                                An item with from_visit/until_visit is listed by a keyword
                                search only from/until that visit of its first page (counted
                                per q, from 1), so a listing changes between two visits
    POST /__sandbox/accepted    {"items": [...]} those items count as complained about and accepted
                                (for after-complaint) without a complaint being filed
    POST /__sandbox/file?path=P[&type=T]   raw body: served at P from now on, with content
                                type T (default application/octet-stream)
    GET  /__sandbox/upload/<n>  the raw bytes of upload n

SCENARIOS (name: value):
    slow-page: seconds        marketplace pages finish loading only after that many seconds
                              (a stalled image keeps readyState below "complete"); default 4
    never-completes           marketplace pages never finish loading
    alert-during-load: text   the complaint page calls alert(text) while it loads
    upload-rejected: text     every upload is refused with that message
    upload-delay: seconds     uploads are answered only after that many seconds
    expired-login             the log-in cookie is ignored: every page asks to log in again
    submit-fails: text        the final page says that text instead of the success text
    page-error: status        the complaint page answers with that HTTP status; default 500
    login-expires-after: n    once n complaints have been submitted, a new complaint form asks to
                              log in (the result page of the last one still shows); default 1
    leave-prompt              the complaint pages ask before they are left (beforeunload)
    moved-to: url             the complaint page sends the browser on to that address (303)
    form-variant: name        how the complaint form is written (all within what the run must handle):
                              "plain" (as above), "by-name" (upload buttons with a name and no id),
                              "reordered" (ids after the other attributes, which come in another
                              order), "suffix" (step buttons whose id, their only attribute, ends in
                              letters and digits of another length at each load)
    fail-pages: {kind: [n, ...]}  the n-th request of that kind answers HTTP 500 (counted from 1 since
                              the scenario was set): "form" (a new complaint form), "step2" (the second
                              step's page), "submit" (the final step's post: nothing is filed)
    login-lapses-at: point    once a complaint has been filed, the log-in lapses at that point of the
                              next one: "upload" (an upload is refused and the page goes to the log-in
                              page), "step2" (the second step's page), "submit" (the final post); it
                              stays lapsed until the next log-in
    upload-stall: n           the n-th upload request (counted from 1 since the scenario was set) is
                              never answered
    after-complaint: {item: fate}  once a complaint about that item (its number) has been accepted, its
                              item page changes: "takedown" (HTTP 404), "gone-page" (HTTP 200, a
                              "商品不存在" page with badges and no picture of an item), "gone-redirect"
                              (HTTP 302 to /item-gone.htm?id=N, which is that page) or "replace" (its
                              pictures replaced by unrelated ones)
    item-page-drops: [item, ...]  those items' pages are never answered: the connection is closed
    item-page-status: {item: status}  those items' pages answer that HTTP status (e.g. 503); 403 says
                              the visit is refused, 429 that it came too often, with Retry-After: 30
                              ({item: {"status": 429, "retry_after": seconds}} for another wait)
    item-page-login: {"items": [item, ...]}  those items' pages send the browser (HTTP 302) to the
                              log-in page /member/login.jhtml?redirectURL=<the item page>
    item-page-check: {"items": [item, ...]}  those items' pages answer a slider check ("滑块",
                              HTTP 200): its own small logo, a track #nc_1_n1t.nc_scale with the knob
                              #nc_1_n1z.btn_slide and "请按住滑块，拖动到最右边", no picture of an item
    picture-upload-shape: shape  how the search-by-picture page offers the upload: "visible" (the
                              file input J_PictureFile, shown), "button" (the default: <button
                              id=J_PictureSearch>上传图片 opens the hidden input), "link" (<a
                              id=J_PictureLink class=upload-link href="javascript:;">上传图片 calls
                              input.click() on the input, display:none) or "drop" (a drop area
                              #J_PictureDrop "把图片拖到这里", which takes a dropped file, with its own
                              button <span id=J_PictureDropButton class=btn>选择图片 inside)
    history-status: status    the complaint history page answers that HTTP status; default 500
    item-page-shape: {...}    item pages built as marketplaces build them (shop.py, item_page): a
                              promoted shop's block above the item ("推广 · 店铺… · 限时特惠", a
                              picture in a link to that shop), a column of recommended items of other
                              shops before the item's pictures ("recommended": [item, ...], each its
                              listing picture in or beside a link to its page, with its shop's link),
                              the item's own shop in a seller block below it and in the page's
                              configuration script. "markup": 0, 1 or 2 writes each part another way
                              (headings 看了又看 / 猜你喜欢 / 店铺推荐, pictures inside or beside the
                              links, a table, a marker 推广 or 广告 in the link or beside it).
                              "promoted": false leaves the promoted block out. The item-gone page shows
                              the same recommendations; "login-banner": true puts an 800 x 420
                              picture on the log-in page
    picture-refused: [path, ...]  the image host answers those picture paths (/p/...) with HTTP 403
Uploads over 5 MB are always refused ("单张图片不能超过5M"). A complaint whose link
(toMemberItemUrl) contains "submit-fails" is refused as with that scenario, so one run
can mix accepted and refused links.
"""

import argparse
import hashlib
import hmac
import html
import http.server
import json
import os
import re
import secrets
import select
import signal
import socket
import sys
import threading
import time
import urllib.parse

import shop

COMPLAINT_PATH = "/support/main/daotu/complainImageCommit.htm"
HISTORY_PATH = "/support/main/picViewHistory.htm"
BANNER_PATH = "/kelvane/pictrel/banner.htm"
LOGIN_PATH = "/member/login.jhtml"
UPLOAD_PATH = "/support/upload.json"
LOGIN_COOKIE = "sandbox_login"
SESSION_COOKIE = "sandbox_sid"
LOGIN_MAX_AGE = 2592000
UPLOAD_LIMIT = 5 * 1024 * 1024
QUEUES = ("Complain", "Highlights", "Other")
SLOTS = 5
# Signs log-in cookies so a log-in outlives a restart of the sandbox (it is a sandbox secret).
COOKIE_SECRET = b"morvane-pictrel-sandbox"
SCENARIO_DEFAULTS = {
    "slow-page": 4,
    "never-completes": True,
    "alert-during-load": "欢迎来到沙盒市场",
    "upload-rejected": "图片格式不支持",
    "upload-delay": 2,
    "expired-login": True,
    "submit-fails": "提交失败：该商品已有投诉在处理中",
    "page-error": 500,
    "login-expires-after": 1,
    "leave-prompt": True,
    "moved-to": "",
    "form-variant": "plain",
    "fail-pages": {},
    "login-lapses-at": "upload",
    "upload-stall": 1,
    "after-complaint": {},
    "item-page-drops": [],
    "item-page-status": {},
    "item-page-login": {"items": []},
    "item-page-check": {"items": []},
    "picture-upload-shape": "button",
    "history-status": 500,
    "item-page-shape": {"promoted": True, "markup": 0},
    "picture-refused": [],
}
FORM_VARIANTS = ("plain", "by-name", "reordered", "suffix")
DEFAULT_HISTORY = [
    "商品编号:35012345678 2012-05-01 10:12 图片盗用 处理完毕",
    "商品编号:36098765432 2012-06-18 21:40 图片盗用 处理中",
]
GIF = bytes.fromhex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b")

STYLE = """
body{margin:0;min-width:800px;font:13px/1.6 "WenQuanYi Micro Hei","Microsoft YaHei",sans-serif;color:#333;background:#f4f4f4}
.top{background:#ff5000;color:#fff;padding:6px 16px;font-weight:bold}
.top .user{float:right;font-weight:normal}
.page{width:760px;margin:0 auto;background:#fff;padding:12px 20px 24px;min-height:420px}
h1{font-size:18px;color:#ff5000;margin:8px 0 14px}
h3{font-size:14px;margin:14px 0 4px}
.row{margin:10px 0}
.row label{display:inline-block;min-width:110px}
input[type=text],input[type=password],textarea{border:1px solid #bbb;padding:3px 5px;font:inherit}
button{background:#ff5000;color:#fff;border:0;border-radius:3px;padding:5px 14px;font:inherit;cursor:pointer}
button.upload{background:#3d7cd9}
.file{display:none}
.hint{color:#999;margin-left:8px}
.queue{list-style:none;padding:0;margin:6px 0;overflow:hidden}
.queue li{float:left;width:64px;height:64px;border:1px dashed #bbb;margin-right:8px;text-align:center;line-height:64px;color:#999;font-size:12px}
.queue li img,.preview img{max-width:62px;max-height:62px;vertical-align:middle}
.preview{display:inline-block;margin-left:8px;vertical-align:middle}
.msg{color:#c00;min-height:1em}
.login{float:right;width:240px;border:1px solid #eee;padding:12px 16px;margin-top:30px}
.login input{width:200px}
.intro{float:left;width:420px;color:#666}
.done{font-size:16px;margin:40px 0}
.ok{color:#2a8a2a}.bad{color:#c00}
"""

SCRIPT = r"""
(function () {
  'use strict';
  function byId(id) { return document.getElementById(id); }
  function say(text) {
    var box = byId('J_Msg');
    if (box) box.textContent = text;
  }
  function freeSlot(queue) {
    var items = queue.getElementsByTagName('li');
    for (var i = 0; i < items.length; ++i)
      if (!items[i].hasAttribute('data-used')) return i;
    return -1;
  }
  function picture(url) {
    var img = document.createElement('img');
    img.src = url;
    return img;
  }
  var buttons = document.querySelectorAll('button[data-queue]');
  Array.prototype.forEach.call(buttons, function (button) {
    var name = button.getAttribute('data-queue');
    var input = byId('J_File_' + name);
    // The button opens the hidden file input, as the marketplace's own uploader does.
    button.addEventListener('click', function () { input.value = ''; input.click(); });
    input.addEventListener('change', function () {
      var file = input.files && input.files[0];
      if (!file) return;
      var queue = byId('J_UploaderQueue_' + name);
      var slot = 0, item = null;
      if (queue) {
        slot = freeSlot(queue);
        if (slot < 0) { say('最多上传5张图片'); return; }
        item = queue.getElementsByTagName('li')[slot];
        item.setAttribute('data-used', '1');
        item.className = 'slot busy';
        item.textContent = '上传中';
      }
      var url = '/support/upload.json?queue=' + encodeURIComponent(name) + '&slot=' + (slot + 1) +
                '&name=' + encodeURIComponent(file.name);
      fetch(url, { method: 'POST', body: file, credentials: 'same-origin' })
        .then(function (reply) {
          // A lapsed log-in sends the page to the log-in form, as the marketplace does.
          if (reply.status === 403)
            location.href = '/member/login.jhtml?redirectURL=' + encodeURIComponent(location.pathname);
          return reply.json();
        })
        .then(function (answer) {
          if (!answer.url) throw new Error(answer.error || '上传失败');
          if (item) {
            item.className = 'slot';
            item.textContent = '';
            item.appendChild(picture(answer.url));
          } else {
            byId('J_Urls_' + name).value = answer.url;
            var preview = byId('J_Preview_' + name);
            preview.textContent = '';
            preview.appendChild(picture(answer.url));
          }
          say('');
        })
        .catch(function (error) {
          if (item) {
            item.className = 'slot';
            item.textContent = '';
            item.removeAttribute('data-used');
          }
          say(error.message || '上传失败');
        });
    });
  });
})();
"""


def esc(text):
    return html.escape(str(text), quote=True)


def script_literal(text):
    # A JSON string is a valid script literal; "</" is split so it cannot end the element.
    return json.dumps(str(text)).replace("</", "<\\/")


class Sandbox:
    """Everything the server remembers; one lock guards it all."""

    def __init__(self, start_scenarios, start_files):
        self.lock = threading.Lock()
        self.start_scenarios = dict(start_scenarios)
        self.start_files = dict(start_files)
        self.stopping = threading.Event()
        self.port = 0
        self.reset()

    def reset(self):
        self.scenarios = dict(self.start_scenarios)
        self.files = dict(self.start_files)
        self.sessions = {}
        self.uploads = []
        self.upload_bytes = {}
        self.posts = []
        self.submissions = []
        self.requests = []
        self.logins = 0
        self.history = list(DEFAULT_HISTORY)
        self.counts = {"form": 0, "step2": 0, "submit": 0, "upload": 0}
        # /__stall requests of the browser and of the program's own fetches: begun, ended
        # by the client closing its connection, answered.
        self.stalls = {who: {"begun": 0, "closed": 0, "answered": 0} for who in ("browser", "program")}
        self.lapsed = False
        self.history_date = "2012-05-01"
        self.banner = {"version": "1.2", "note": "新版说明：上传更快，投诉更稳|", "charset": "gb18030"}
        shop.reset(self)

    def state(self):
        return {
            "port": self.port,
            "scenarios": self.scenarios,
            "logins": self.logins,
            "uploads": self.uploads,
            "posts": self.posts,
            "submissions": self.submissions,
            "history": self.history,
            "banner": self.banner,
            "requests": self.requests,
            "counts": self.counts,
            "stalls": self.stalls,
            **shop.state(self),
        }


def parse_scenario(text):
    name, sep, value = text.partition("=")
    name = name.strip()
    if name not in SCENARIO_DEFAULTS:
        raise ValueError("unknown scenario: %s" % name)
    if not sep:
        return name, SCENARIO_DEFAULTS[name]
    default = SCENARIO_DEFAULTS[name]
    if isinstance(default, bool):
        return name, value.lower() not in ("0", "false", "no", "off")
    if isinstance(default, (int, float)):
        return name, float(value)
    return name, value


def login_token(user):
    name = user.encode("utf-8").hex()
    mac = hmac.new(COOKIE_SECRET, name.encode("ascii"), hashlib.sha256).hexdigest()[:24]
    return name + "." + mac


def login_user(token):
    name, _, mac = token.partition(".")
    if not name or not mac:
        return None
    want = hmac.new(COOKIE_SECRET, name.encode("ascii", "replace"), hashlib.sha256).hexdigest()[:24]
    if not hmac.compare_digest(want, mac):
        return None
    try:
        return bytes.fromhex(name).decode("utf-8")
    except ValueError:
        return None


def safe_local_path(target):
    # Only paths on this server are followed after log-in (no open redirect).
    if not target.startswith("/") or target.startswith("//") or "\\" in target:
        return COMPLAINT_PATH
    return target


def image_type(data, name):
    if data.startswith(b"\x89PNG"):
        return "png", "image/png"
    if data.startswith(b"\xff\xd8"):
        return "jpg", "image/jpeg"
    if data.startswith(b"GIF8"):
        return "gif", "image/gif"
    if data.startswith(b"BM"):
        return "bmp", "image/bmp"
    ext = os.path.splitext(name)[1].lower().lstrip(".")
    return (ext if re.fullmatch(r"[a-z0-9]{1,5}", ext or "") else "bin"), "application/octet-stream"


def item_number(link):
    found = re.search(r"[?&]id=(\d+)", link)
    return found.group(1) if found else re.sub(r"\s", "", link)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "SandboxMarketplace/1.0"
    sandbox = None  # set by main()
    verbose = False

    def log_message(self, fmt, *args):
        if self.verbose:
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    # ---- plumbing -------------------------------------------------------------------------

    def send(self, status, body, content_type="text/html; charset=utf-8", headers=()):
        if isinstance(body, str):
            body = body.encode("utf-8")
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, status, value, headers=()):
        self.send(status, json.dumps(value, ensure_ascii=False), "application/json; charset=utf-8", headers)

    def redirect(self, target, headers=(), status=303):
        self.send(status, "", None, [("Location", target)] + list(headers))

    def login_redirect(self, target):
        """Sends the browser to the log-in page, which sends it back to target (a path on
        this server) once logged in, as the marketplace does with a page that wants a log-in."""
        self.redirect(LOGIN_PATH + "?redirectURL=" + urllib.parse.quote(safe_local_path(target), safe=""), status=302)

    def body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def form(self):
        return {k: v[0] for k, v in urllib.parse.parse_qs(self.body().decode("utf-8", "replace"),
                                                           keep_blank_values=True).items()}

    def cookies(self):
        jar = {}
        for part in (self.headers.get("Cookie") or "").split(";"):
            name, sep, value = part.strip().partition("=")
            if sep:
                jar[name] = value
        return jar

    def user(self):
        sb = self.sandbox
        with sb.lock:
            if sb.scenarios.get("expired-login") or sb.lapsed:
                return None

        token = self.cookies().get(LOGIN_COOKIE)
        return login_user(token) if token else None

    def session(self):
        """The caller's form session and the Set-Cookie header that starts a new one."""
        sid = self.cookies().get(SESSION_COOKIE, "")
        sb = self.sandbox
        with sb.lock:
            if sid in sb.sessions:
                return sb.sessions[sid], []
            sid = secrets.token_hex(12)
            sb.sessions[sid] = {"step": 1, "fields": {}, "result": None}
            return sb.sessions[sid], [("Set-Cookie", "%s=%s; Path=/; HttpOnly; SameSite=Lax" % (SESSION_COOKIE, sid))]

    def scenario(self, name):
        with self.sandbox.lock:
            return self.sandbox.scenarios.get(name)

    def stall_markup(self):
        # A picture the server holds back keeps the document's readyState below "complete".
        if self.scenario("never-completes"):
            seconds = -1
        else:
            seconds = self.scenario("slow-page")
            if not seconds:
                return ""
        return '<img class="stall" src="/__stall?s=%s&amp;n=%s" width="1" height="1" alt="">' % (
            seconds, secrets.token_hex(4))

    def page(self, title, content, user=None, head="", status=200, headers=()):
        who = '<span class="user">您好，%s</span>' % esc(user) if user else ""
        text = ('<!DOCTYPE html>\n<html lang="zh-CN"><head><meta charset="utf-8"><title>%s</title>'
                '<link rel="stylesheet" href="/static/site.css">%s</head>\n<body>'
                '<div class="top">沙盒市场 · 知识产权保护平台%s</div>\n<div class="page">%s</div>%s'
                '<script src="/static/complain.js"></script></body></html>\n'
                % (esc(title), head, who, content, self.stall_markup()))
        self.send(status, text, headers=headers)

    # ---- dispatch -------------------------------------------------------------------------

    def record(self):
        with self.sandbox.lock:
            self.sandbox.requests.append([self.command, self.path, time.monotonic()])
            del self.sandbox.requests[:-500]

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        if not path.startswith("/__"):
            self.record()
        if path == "/":
            return self.redirect(BANNER_PATH)
        if path == BANNER_PATH:
            return self.banner_page()
        if path == COMPLAINT_PATH:
            return self.complaint_page(query.get("step", ""))
        if path == HISTORY_PATH:
            return self.history_page()
        if path == LOGIN_PATH:
            return self.login_page(query.get("redirectURL", COMPLAINT_PATH))
        if path == "/static/site.css":
            return self.send(200, STYLE, "text/css; charset=utf-8")
        if path == "/static/complain.js":
            return self.send(200, SCRIPT, "text/javascript; charset=utf-8")
        if path.startswith("/img/"):
            return self.image(path[5:].partition(".")[0])
        if path == "/__stall":
            return self.stall(query.get("s", "0"))
        if path == "/__sandbox/state":
            with self.sandbox.lock:
                return self.send_json(200, self.sandbox.state())
        if path.startswith("/__sandbox/upload/"):
            return self.raw_upload(path.rsplit("/", 1)[1])
        if shop.serve_get(self, path, query):
            return
        with self.sandbox.lock:
            served = self.sandbox.files.get(path)
        if served is not None:
            return self.send(200, served[0], served[1])
        self.send(404, "<h1>404 Not Found</h1>")

    def do_POST(self):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        path = url.path
        if not path.startswith("/__"):
            self.record()
        if path == LOGIN_PATH:
            return self.login_post()
        if path == COMPLAINT_PATH:
            return self.complaint_post()
        if path == UPLOAD_PATH:
            return self.upload(query)
        if shop.serve_post(self, path, query):
            return
        if path.startswith("/__sandbox/"):
            return self.control(path[len("/__sandbox/"):], query)
        self.send(404, "<h1>404 Not Found</h1>")

    # ---- pages ----------------------------------------------------------------------------

    def banner_page(self):
        with self.sandbox.lock:
            banner = dict(self.sandbox.banner)
        charset = banner.get("charset", "gb18030")
        text = ('<!DOCTYPE html>\n<html><head><meta charset="%s"><title>Morvane Pictrel</title><style>'
                'html{height:100%%}body{margin:0;min-height:100%%;font:14px/1.7 "WenQuanYi Micro Hei",sans-serif;color:#334;'
                'background:linear-gradient(160deg,#fff6ef,#ffe1cc)}'
                '.card{margin:36px auto;width:380px;background:#fff;border-radius:10px;padding:22px 26px;'
                'box-shadow:0 4px 18px rgba(200,90,20,.18)}'
                'h1{margin:0 0 4px;font-size:22px;color:#e8590c}.sub{color:#888;margin:0 0 16px}'
                '.ver{font-size:15px;color:#2b7a2b}.note{color:#666}ol{padding-left:20px}</style></head>\n'
                '<body><div class="card"><h1>Morvane Pictrel</h1><p class="sub">图片盗用批量投诉助手</p>'
                '<p class="note">%s</p><p class="ver">最新版本：%s</p>'
                '<ol><li>点击左侧“登录淘宝：”，在此处登录</li><li>填好链接、留言，选好图片</li>'
                '<li>点击“开始工作”</li></ol></div></body></html>\n'
                % (esc(charset or "gb18030"), esc(banner.get("note", "")), esc(banner["version"])))
        if charset == "utf-8":
            return self.send(200, text.encode("utf-8"), "text/html; charset=utf-8")
        body = text.encode("gb18030")
        self.send(200, body, "text/html; charset=gb18030" if charset else "text/html")

    def login_page(self, target, message=""):
        target = safe_local_path(target)
        shape = self.scenario("item-page-shape")
        banner = ('<p><img src="/p/banner-800x420.png" width="800" height="420" alt="新人专享"></p>'
                  if isinstance(shape, dict) and shape.get("login-banner") else "")
        content = (banner + '<div class="intro"><h1>登录</h1><p>登录后即可提交图片盗用投诉，'
                   '查看投诉记录。</p><p>沙盒账号：任意会员名和密码均可登录。</p></div>'
                   '<form class="login" method="post" action="%s">'
                   '<input type="hidden" name="redirectURL" value="%s">'
                   '<p class="msg" id="J_Msg">%s</p>'
                   '<div class="row"><label for="TPL_username">会员名</label><br>'
                   '<input id="TPL_username" name="TPL_username" type="text"></div>'
                   '<div class="row"><label for="TPL_password">密码</label><br>'
                   '<input id="TPL_password" name="TPL_password" type="password"></div>'
                   '<div class="row"><button id="J_SubmitStatic" type="submit">登 录</button></div></form>'
                   % (LOGIN_PATH, esc(target), esc(message)))
        self.page("淘宝网 - 淘我喜欢！", content)

    def login_post(self):
        fields = self.form()
        user = fields.get("TPL_username", "").strip()
        target = safe_local_path(fields.get("redirectURL", COMPLAINT_PATH))
        if not user:
            return self.login_page(target, "请输入会员名")
        with self.sandbox.lock:
            self.sandbox.logins += 1
            self.sandbox.lapsed = False
        cookie = "%s=%s; Max-Age=%d; Path=/; HttpOnly; SameSite=Lax" % (LOGIN_COOKIE, login_token(user), LOGIN_MAX_AGE)
        self.redirect(target, [("Set-Cookie", cookie)])

    def complaint_page(self, step):
        target = self.scenario("moved-to")
        if target:
            return self.redirect(target)
        status = self.scenario("page-error")
        if status:
            return self.send(int(status), "<h1>%d 服务器出错了</h1>" % int(status))
        session, headers = self.session()
        with self.sandbox.lock:
            current = session["step"]
        kind = "step2" if step == "2" and current == 2 else ("form" if step != "done" else "")
        if kind and self.counted_failure(kind):
            return self.send(500, "<h1>500 服务器出错了</h1>", headers=headers)
        if kind == "step2":
            self.lapse_at("step2")
        user = self.user()
        after = self.scenario("login-expires-after")
        if after and step not in ("2", "done"):
            with self.sandbox.lock:
                if len(self.sandbox.submissions) >= int(after):
                    user = None
        if not user:
            return self.login_page(COMPLAINT_PATH)
        with self.sandbox.lock:
            current = session["step"]
            result = session["result"]
            error = session.pop("error", "")
        if step == "done" and result is not None:
            return self.final_page(user, result, headers)
        if step == "2" and current == 2:
            return self.step_two(user, headers)
        with self.sandbox.lock:
            # A new complaint: the uploads of earlier ones on this session are not its own.
            session.update(step=1, fields={}, result=None, since=len(self.sandbox.uploads))
        self.step_one(user, error, headers)

    def counted_failure(self, kind):
        """Counts a request of this kind; whether the fail-pages scenario fails it."""
        sb = self.sandbox
        with sb.lock:
            sb.counts[kind] += 1
            failing = sb.scenarios.get("fail-pages") or {}
            listed = failing.get(kind, []) if isinstance(failing, dict) else []
            return sb.counts[kind] in [int(n) for n in listed]

    def lapse_at(self, point):
        """The log-in lapses here when the scenario says so and a complaint has been filed."""
        sb = self.sandbox
        with sb.lock:
            if sb.scenarios.get("login-lapses-at") == point and sb.submissions:
                sb.lapsed = True

    def head_extra(self):
        message = self.scenario("alert-during-load")
        extra = "<script>alert(%s);</script>" % script_literal(message) if message else ""
        if self.scenario("leave-prompt"):
            extra += ("<script>window.addEventListener('beforeunload', function (e) {"
                      " e.preventDefault(); e.returnValue = ''; });</script>")
        return extra

    def variant(self):
        value = self.scenario("form-variant")
        return value if value in FORM_VARIANTS else "plain"

    def element(self, tag, attributes, inner=None):
        """An element of the form, its attributes written as the form variant has them:
        attributes come id first; "reordered" writes them the other way round, "by-name"
        gives upload buttons a name instead of their id."""
        variant = self.variant()
        attributes = list(attributes)
        if variant == "by-name" and tag == "button" and attributes[0][1].startswith("J_UploaderBtn_"):
            attributes[0] = ("name", attributes[0][1])
        if variant == "reordered":
            attributes.reverse()
        text = "<%s%s>" % (tag, "".join(' %s="%s"' % (name, esc(value)) for name, value in attributes))
        return text if inner is None else text + inner + "</%s>" % tag

    def step_button(self, text):
        if self.variant() == "suffix":
            alphabet = "abcdefghijklmnopqrstuvwxyz0123456789"
            suffix = "".join(secrets.choice(alphabet) for _ in range(3 + secrets.randbelow(10)))
            return '<button id="bidi-form-x%s">%s</button>' % (suffix, text)
        return self.element("button", [("id", "bidi-form-%06d" % secrets.randbelow(1000000)), ("class", "next"),
                                       ("type", "submit")], text)

    def upload_button(self, name, text):
        return (self.element("button", [("id", "J_UploaderBtn_" + name), ("class", "upload"), ("type", "button"),
                                        ("data-queue", name)], text) +
                self.element("input", [("id", "J_File_" + name), ("class", "file"), ("type", "file"),
                                       ("accept", "image/*")]))

    def step_one(self, user, error, headers):
        content = ('<h1>图片盗用投诉</h1><p class="msg" id="J_Msg">%s</p>'
                   '<form id="J_Form" method="post" action="%s"><input type="hidden" name="_step" value="1">'
                   '<div class="row"><label for="toMemberItemUrl">被投诉商品链接：</label>%s</div>'
                   '<div class="row"><label>投诉图片：</label>%s%s'
                   '<span class="hint">单张图片不能超过5M</span><span id="J_Preview_Complain" class="preview"></span></div>'
                   '<div class="row">%s</div></form>'
                   % (esc(error), COMPLAINT_PATH,
                      self.element("input", [("id", "toMemberItemUrl"), ("name", "toMemberItemUrl"), ("type", "text"),
                                             ("size", "56")]),
                      self.upload_button("Complain", "上传图片"),
                      self.element("input", [("id", "J_Urls_Complain"), ("type", "hidden"), ("name", "complainUrls")]),
                      self.step_button("下一步")))
        self.page("投诉图片盗用", content, user, self.head_extra(), headers=headers)

    def queue(self, name):
        slots = "".join('<li class="slot"></li>' for _ in range(SLOTS))
        return self.element("ul", [("id", "J_UploaderQueue_" + name), ("class", "queue")], slots)

    def step_two(self, user, headers):
        content = ('<h1>图片盗用投诉 · 第二步</h1><p class="msg" id="J_Msg"></p>'
                   '<form id="J_Form" method="post" action="%s"><input type="hidden" name="_step" value="2">'
                   '<div class="row"><label for="memberItemUrl">我的商品链接：</label>%s</div>'
                   '<h3>套图</h3><div class="row">%s%s</div>'
                   '<h3>其它凭证</h3><div class="row">%s%s</div>'
                   '<div class="row"><label for="note">留言</label>%s</div>'
                   '<div class="row">%s</div></form>'
                   % (COMPLAINT_PATH,
                      self.element("input", [("id", "memberItemUrl"), ("name", "memberItemUrl"), ("type", "text"),
                                             ("size", "56")]),
                      self.upload_button("Highlights", "上传套图"), self.queue("Highlights"),
                      self.upload_button("Other", "上传凭证"), self.queue("Other"),
                      self.element("textarea", [("id", "note"), ("name", "note"), ("rows", "3"), ("cols", "50")], ""),
                      self.step_button("提交投诉")))
        self.page("投诉图片盗用", content, user, self.head_extra(), headers=headers)

    def final_page(self, user, result, headers):
        if result["success"]:
            text = '<p class="done ok">亲，您已提交成功，我们会在3个工作日内处理。</p>'
        else:
            text = '<p class="done bad">%s</p>' % esc(result["message"])
        content = '<h1>投诉结果</h1>%s<p><a href="%s">继续投诉</a> · <a href="%s">投诉记录</a></p>' % (
            text, COMPLAINT_PATH, HISTORY_PATH)
        self.page("投诉结果", content, user, headers=headers)

    def complaint_post(self):
        fields = self.form()
        if fields.get("_step") == "2":
            self.lapse_at("submit")
        user = self.user()
        if not user:
            return self.login_page(COMPLAINT_PATH)
        session, headers = self.session()
        sb = self.sandbox
        with sb.lock:
            final = fields.get("_step") == "2" and session["step"] == 2
        if final and self.counted_failure("submit"):
            return self.send(500, "<h1>500 服务器出错了</h1>", headers=headers)
        with sb.lock:
            step = fields.get("_step", "")
            sb.posts.append({"step": step, "fields": fields})
            if step == "1" and session["step"] == 1:
                if not fields.get("complainUrls", "").startswith("http"):
                    session["error"] = "请先上传投诉图片"
                    target = COMPLAINT_PATH
                elif not fields.get("toMemberItemUrl", "").strip():
                    session["error"] = "请填写被投诉商品链接"
                    target = COMPLAINT_PATH
                else:
                    session.update(step=2, fields=dict(fields))
                    target = COMPLAINT_PATH + "?step=2"
            elif step == "2" and session["step"] == 2:
                merged = dict(session["fields"])
                merged.update(fields)
                merged.pop("_step", None)
                merged["highlights"] = self.session_urls(session, "Highlights")
                merged["others"] = self.session_urls(session, "Other")
                failure = sb.scenarios.get("submit-fails")
                if not failure and "submit-fails" in merged.get("toMemberItemUrl", ""):
                    failure = SCENARIO_DEFAULTS["submit-fails"]
                if failure:
                    result = {"success": False, "message": failure}
                elif not merged.get("memberItemUrl", "").strip():
                    result = {"success": False, "message": "提交失败：请填写您的商品链接"}
                else:
                    result = {"success": True, "message": ""}
                    sb.history.append("商品编号:%s %s 图片盗用 处理中" % (
                        item_number(merged.get("toMemberItemUrl", "")), sb.history_date))
                sb.submissions.append({"fields": merged, "success": result["success"],
                                       "complaint_image": self.complaint_image(merged.get("complainUrls", ""))})
                session.update(step=3, result=result)
                target = COMPLAINT_PATH + "?step=done"
            else:
                target = COMPLAINT_PATH
        self.redirect(target, headers)

    def complaint_image(self, url):
        """The upload behind the complaint image's URL a complaint was submitted with."""
        for upload in self.sandbox.uploads:
            if url and upload["url"] == url and upload["queue"] == "Complain":
                return {key: upload[key] for key in ("n", "name", "size", "sha256")}
        return None

    def session_urls(self, session, queue):
        return [u["url"] for u in self.sandbox.uploads[session.get("since", 0):]
                if u["session"] == session.get("id") and u["queue"] == queue and u["accepted"]]

    def history_page(self):
        with self.sandbox.lock:
            status = self.sandbox.scenarios.get("history-status")
        if status:
            return self.send(int(status), "<h1>%d 服务器出错了</h1>" % int(status))
        user = self.user()
        if not user:
            return self.login_page(HISTORY_PATH)
        with self.sandbox.lock:
            lines = list(self.sandbox.history)
        items = "".join("<li>%s</li>" % esc(line) for line in lines) or "<li>暂无投诉记录</li>"
        self.page("投诉记录", '<h1>我的投诉记录</h1><ul class="history">%s</ul>' % items, user)

    # ---- uploads and images ---------------------------------------------------------------

    def upload(self, query):
        data = self.body()
        sb = self.sandbox
        with sb.lock:
            sb.counts["upload"] += 1
            stalled = sb.scenarios.get("upload-stall") == sb.counts["upload"]
        if stalled:
            # Held until the server stops: the page never hears back.
            sb.stopping.wait()
            return
        self.lapse_at("upload")
        user = self.user()
        if not user:
            return self.send_json(403, {"error": "请先登录"})
        session, headers = self.session()
        queue = query.get("queue", "")
        try:
            slot = int(query.get("slot", "0"))
        except ValueError:
            slot = 0
        name = query.get("name", "")
        delay = self.scenario("upload-delay")
        if delay:
            time.sleep(float(delay))
        sb = self.sandbox
        with sb.lock:
            n = len(sb.uploads) + 1
            ext, _ = image_type(data, name)
            entry = {"n": n, "queue": queue, "slot": slot, "name": name, "size": len(data),
                     "sha256": hashlib.sha256(data).hexdigest(), "url": "", "accepted": False, "error": ""}
            session.setdefault("id", secrets.token_hex(6))
            entry["session"] = session["id"]
            if queue not in QUEUES:
                entry["error"] = "未知的上传位置"
            elif sb.scenarios.get("upload-rejected"):
                entry["error"] = str(sb.scenarios["upload-rejected"])
            elif len(data) > UPLOAD_LIMIT:
                entry["error"] = "单张图片不能超过5M"
            elif not data:
                entry["error"] = "图片是空的"
            else:
                entry["accepted"] = True
                entry["url"] = "http://img.localhost:%d/img/%d.%s" % (sb.port, n, ext)
            sb.uploads.append(entry)
            sb.upload_bytes[n] = data
        if entry["accepted"]:
            return self.send_json(200, {"url": entry["url"]}, headers)
        self.send_json(200, {"error": entry["error"]}, headers)

    def image(self, number):
        with self.sandbox.lock:
            data = self.sandbox.upload_bytes.get(int(number)) if number.isdigit() else None
            accepted = data is not None and self.sandbox.uploads[int(number) - 1]["accepted"]
        if not accepted:
            return self.send(404, "<h1>404 Not Found</h1>")
        self.send(200, data, image_type(data, "")[1])

    def raw_upload(self, number):
        with self.sandbox.lock:
            data = self.sandbox.upload_bytes.get(int(number)) if number.isdigit() else None
        if data is None:
            return self.send_json(404, {"error": "no such upload"})
        self.send(200, data, "application/octet-stream")

    def stall(self, seconds):
        try:
            limit = float(seconds)
        except ValueError:
            limit = 0
        if limit < 0:
            limit = 3600
        sb = self.sandbox
        counts = sb.stalls["browser" if "QtWebEngine" in self.headers.get("User-Agent", "") else "program"]
        with sb.lock:
            counts["begun"] += 1
        # Waits in small steps so a stopping server is not held up, and notes a client that
        # gives up on the request (its end of the connection closes).
        end = time.monotonic() + limit
        while not sb.stopping.is_set() and time.monotonic() < end:
            readable, _, _ = select.select([self.connection], [], [], min(0.05, max(0.0, end - time.monotonic())))
            if readable:
                try:
                    gone = self.connection.recv(1, socket.MSG_PEEK) == b""
                except OSError:
                    gone = True
                if gone:
                    with sb.lock:
                        counts["closed"] += 1
                    self.close_connection = True
                    return
                sb.stopping.wait(0.05)  # bytes of a next request: not a close
        with sb.lock:
            counts["answered"] += 1
        self.send(200, GIF, "image/gif")

    # ---- control API ----------------------------------------------------------------------

    def control(self, action, query):
        sb = self.sandbox
        raw = self.body()
        if action == "file":
            path = query.get("path", "")
            if not path.startswith("/"):
                return self.send_json(400, {"error": "path must start with /"})
            content_type = query.get("type") or "application/octet-stream"
            with sb.lock:
                sb.files[path] = (raw, content_type)
            return self.send_json(200, {"path": path, "size": len(raw)})
        try:
            value = json.loads(raw.decode("utf-8")) if raw.strip() else {}
        except (ValueError, UnicodeDecodeError) as error:
            return self.send_json(400, {"error": "bad JSON: %s" % error})
        if not isinstance(value, dict):
            return self.send_json(400, {"error": "a JSON object is expected"})
        with sb.lock:
            if action == "reset":
                sb.reset()
                return self.send_json(200, {"scenarios": sb.scenarios})
            if action == "scenario":
                for name, setting in value.items():
                    if name not in SCENARIO_DEFAULTS:
                        return self.send_json(400, {"error": "unknown scenario: %s" % name})
                    if name == "fail-pages":
                        sb.counts.update(form=0, step2=0, submit=0)
                    if name == "upload-stall":
                        sb.counts["upload"] = 0
                    if setting is None or setting is False:
                        sb.scenarios.pop(name, None)
                    elif setting is True:
                        sb.scenarios[name] = SCENARIO_DEFAULTS[name]
                    else:
                        sb.scenarios[name] = setting
                return self.send_json(200, {"scenarios": sb.scenarios})
            if action == "history":
                if "lines" in value:
                    sb.history = [str(line) for line in value["lines"]]
                if "date" in value:
                    sb.history_date = str(value["date"])
                return self.send_json(200, {"history": sb.history})
            if action == "catalog":
                return self.send_json(*shop.set_catalog(sb, value))
            if action == "accepted":
                return self.send_json(*shop.set_accepted(sb, value))
            if action == "banner":
                for key in ("version", "note", "charset"):
                    if key in value:
                        sb.banner[key] = str(value[key])
                return self.send_json(200, {"banner": sb.banner})
        self.send_json(404, {"error": "unknown control: %s" % action})


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A browser that navigates away drops its connections; that is no error here.
        if isinstance(sys.exc_info()[1], ConnectionError):
            return
        super().handle_error(request, client_address)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Sandbox marketplace on 127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--scenario", action="append", default=[])
    parser.add_argument("--serve-file", action="append", default=[])
    parser.add_argument("--watch-stdin", action="store_true")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args(argv)

    try:
        scenarios = dict(parse_scenario(s) for s in args.scenario)
    except ValueError as error:
        parser.error(str(error))
    files = {}
    for entry in args.serve_file:
        url_path, sep, file_path = entry.partition("=")
        if not sep or not url_path.startswith("/"):
            parser.error("--serve-file wants /url/path=FILE")
        with open(file_path, "rb") as f:
            files[url_path] = (f.read(), "application/octet-stream")

    sandbox = Sandbox(scenarios, files)
    Handler.sandbox = sandbox
    Handler.verbose = args.verbose
    server = Server(("127.0.0.1", args.port), Handler)
    sandbox.port = server.server_address[1]

    def stop(*_):
        sandbox.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    if args.watch_stdin:
        def watch():
            while sys.stdin.buffer.read(1024):
                pass
            stop()
        threading.Thread(target=watch, daemon=True).start()

    if args.port_file:
        # Written whole and renamed, so a reader never sees half a number.
        temp = args.port_file + ".tmp"
        with open(temp, "w") as f:
            f.write("%d\n" % sandbox.port)
        os.replace(temp, args.port_file)
    print("sandbox marketplace on http://127.0.0.1:%d/" % sandbox.port, flush=True)
    server.serve_forever(poll_interval=0.2)
    server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
