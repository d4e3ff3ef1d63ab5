/*
 * JavaScript pieces put ahead of reading scripts. absolute keeps only http and https URLs resolved
 * against document.baseURI. srcsetEntries drops entries whose URL resolves to nothing. For
 * example, "a.jpg 1x, b.jpg 2x" yields two entries with x 1 and 2. In "a.jpg, b.jpg" the comma
 * glued to a.jpg is stripped and no descriptors are read. ItemPartsScript calls absolute.
 * itemParts sorts each link once, caching the result in a Map, as staying with the item, self,
 * another item, a shop or another page. It grows cards and promoted blocks up the tree until a
 * parent is the body, holds an h1, holds a conflicting link or holds an extra large loose picture.
 * The returned tests check whether an element lies inside those boxes.
 */
#include "find/PageScripts.h"

// The srcset split follows the HTML rules closely enough for what pages write: a URL
// runs to the next blank; a comma right after it ends the entry, else the
// descriptors run to the next comma outside parentheses.
const char* const UrlFunctionsScript =
    "function absolute(text) {\n"
    "  if (typeof text !== 'string') return '';\n"
    "  text = text.trim();\n"
    "  if (!text) return '';\n"
    "  try {\n"
    "    var url = new URL(text, document.baseURI);\n"
    "    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : '';\n"
    "  } catch (e) { return ''; }\n"
    "}\n"
    "function srcsetEntries(text) {\n"
    "  var entries = [];\n"
    "  if (typeof text !== 'string') return entries;\n"
    "  var at = 0, n = text.length;\n"
    "  while (at < n) {\n"
    "    while (at < n && /[\\s,]/.test(text[at])) ++at;\n"
    "    if (at >= n) break;\n"
    "    var start = at;\n"
    "    while (at < n && !/\\s/.test(text[at])) ++at;\n"
    "    var url = text.slice(start, at), descriptors = '';\n"
    "    if (/,$/.test(url)) {\n"
    "      url = url.replace(/,+$/, '');\n"
    "    } else {\n"
    "      var depth = 0, from = at;\n"
    "      while (at < n && (text[at] !== ',' || depth > 0)) {\n"
    "        if (text[at] === '(') ++depth; else if (text[at] === ')' && depth > 0) --depth;\n"
    "        ++at;\n"
    "      }\n"
    "      descriptors = text.slice(from, at);\n"
    "    }\n"
    "    var entry = {url: absolute(url), w: 0, x: 0};\n"
    "    descriptors.trim().split(/\\s+/).forEach(function (d) {\n"
    "      var m = /^(\\d+)w$/i.exec(d);\n"
    "      if (m) entry.w = parseInt(m[1], 10);\n"
    "      m = /^(\\d*\\.?\\d+)x$/i.exec(d);\n"
    "      if (m) entry.x = parseFloat(m[1]);\n"
    "    });\n"
    "    if (entry.url) entries.push(entry);\n"
    "  }\n"
    "  return entries;\n"
    "}\n";

// shown looks only at box size, visibility and display. An element that is fully transparent or
// scrolled off the view still counts as shown. logInShown is true as soon as any password input
// passes shown.
const char* const ShownFunctionsScript =
    "function shown(e) {\n"
    "  var box = e.getBoundingClientRect(), style = getComputedStyle(e);\n"
    "  return box.width > 0 && box.height > 0 && style.visibility !== 'hidden' && style.display !== 'none';\n"
    "}\n"
    "function logInShown() {\n"
    "  return Array.prototype.some.call(document.querySelectorAll('input[type=password]'), shown);\n"
    "}\n";

// A link to the shown item itself (a thumbnail pointing back at its own page), a place on
// the page, a picture's own file or a script keeps its picture the item's. The heading
// (h1) of the page bounds every card: the item's title sits in the item's own part.
const char* const ItemPartsScript = R"JS(
function itemNumberOf(href) {
  var m = /[?&]id=(\d+)/i.exec(href || '');
  return m ? (m[1].replace(/^0+/, '') || '0') : '';
}
function itemParts(side) {
  // The mark stands apart ("推广 · 店铺…", "【广告】", alt="赞助商"), not inside a word of
  // the item's own (a 广告衫 is a T-shirt).
  var MARK = /^(\u63a8\u5e7f|\u5e7f\u544a|\u8d5e\u52a9|\u8d5e\u52a9\u5546|sponsored|promoted|ad)$/i;
  function marked(text) {
    return text.split(/[\s\u00b7\u2022|\uff5c\/:\uff1a,\uff0c\u3001()\uff08\uff09\[\]\u3010\u3011-]+/).some(function (word) {
      return MARK.test(word);
    });
  }
  var SHOP_LINK = /\/\/shop\d+\.|\/shop\.htm|[?&](user_?(number_?)?id|seller_?id|shop_?id)=\d/i;
  var number = itemNumberOf(location.href);
  var here = null, leads = new Map();
  try { here = new URL(location.href); } catch (e) {}
  // Where a link leads: '' (stays with the item), 'self', 'item:N', 'shop:…' or 'page:…'.
  function leadsTo(link) {
    if (leads.has(link)) return leads.get(link);
    var href = absolute(link.getAttribute('href')), to = '';
    if (href) {
      var url = new URL(href), n = itemNumberOf(href);
      var place = url.host + url.pathname + url.search;
      if (n) to = n === number ? 'self' : 'item:' + n;
      else if (SHOP_LINK.test(href)) to = 'shop:' + place;
      else if (/\.(jpe?g|png|gif|webp|bmp|avif)$/i.test(url.pathname)) to = '';
      else if (here && url.host === here.host && url.pathname === here.pathname && url.search === here.search) to = '';
      else to = 'page:' + place;
    }
    leads.set(link, to);
    return to;
  }
  function big(image) {
    var box = image.getBoundingClientRect();
    return (image.complete && image.naturalWidth >= side && image.naturalHeight >= side) ||
           (box.width >= side && box.height >= side);
  }
  function linkOf(element) {
    for (var node = element; node && node !== document.body; node = node.parentElement)
      if (node.tagName === 'A' && node.hasAttribute('href')) return node;
    return null;
  }
  var links = Array.prototype.slice.call(document.querySelectorAll('a[href]'));
  // Links to another item or a shop; a link to another page (a coupon, a brand's story)
  // leaves a picture of the description the item's.
  function elsewhere(to) { return to.indexOf('item:') === 0 || to.indexOf('shop:') === 0; }
  var away = links.filter(function (link) { return elsewhere(leadsTo(link)); });
  var bigs = Array.prototype.filter.call(document.images, big);
  // Pictures not inside a link that leads somewhere: each belongs to whatever box holds it.
  var loose = bigs.filter(function (image) {
    var link = linkOf(image), to = link ? leadsTo(link) : '';
    return !to || to === 'self';
  });
  function count(list, root) {
    var n = 0;
    for (var i = 0; i < list.length; ++i) if (root.contains(list[i])) ++n;
    return n;
  }
  function bounded(up) {
    return up === document.body || up === document.documentElement || !!up.querySelector('h1');
  }
  function cardOfLink(link) {
    var to = leadsTo(link), item = to.indexOf('item:') === 0, node = link;
    while (node.parentElement && !bounded(node.parentElement)) {
      var up = node.parentElement, mixed = false;
      for (var i = 0; i < links.length && !mixed; ++i) {
        if (!up.contains(links[i])) continue;
        var other = leadsTo(links[i]);
        if (!other || other === to) continue;
        // An item's card may hold its shop's link and other pages' links; a shop's may
        // hold other pages' links; neither holds a link to another item or shop.
        mixed = other === 'self' || other.indexOf('item:') === 0 || (!item && other.indexOf('shop:') === 0);
      }
      if (mixed || count(loose, up) > (item ? 1 : 0)) break;
      node = up;
    }
    return node;
  }
  var cards = away.map(cardOfLink);
  var itemCards = cards.filter(function (card, k) { return leadsTo(away[k]).indexOf('item:') === 0; });
  // Paid placement: an element whose own words carry the mark (or a picture or link
  // whose label does), and the largest box around it without an item link or heading.
  var marks = [];
  Array.prototype.forEach.call(document.body ? document.body.querySelectorAll('*') : [], function (element) {
    if (/^(SCRIPT|STYLE|NOSCRIPT|TEMPLATE)$/.test(element.tagName)) return;
    var own = '';
    for (var child = element.firstChild; child; child = child.nextSibling)
      if (child.nodeType === 3) own += child.nodeValue;
    own += ' ' + (element.getAttribute('aria-label') || '') + ' ' + (element.getAttribute('title') || '');
    if (element.tagName === 'IMG') own += ' ' + (element.getAttribute('alt') || '');
    if (marked(own)) marks.push(element);
  });
  var promotedBlocks = marks.map(function (mark) {
    var node = mark;
    while (node.parentElement && !bounded(node.parentElement)) {
      var up = node.parentElement, itemLink = false;
      for (var i = 0; i < links.length && !itemLink; ++i) {
        var to = leadsTo(links[i]);
        itemLink = up.contains(links[i]) && (to === 'self' || to.indexOf('item:') === 0);
      }
      // The mark may be a picture's label: that picture is the placement's own.
      if (itemLink || count(loose, up) > count(loose, mark)) break;
      node = up;
    }
    return node;
  });
  function within(list, element) {
    for (var i = 0; i < list.length; ++i) if (list[i].contains(element)) return true;
    return false;
  }
  return {
    number: number,
    promoted: function (element) { return within(promotedBlocks, element); },
    ofOthers: function (element) {
      var link = linkOf(element), to = link ? leadsTo(link) : '';
      return to.indexOf('item:') === 0 || within(itemCards, element) || within(promotedBlocks, element);
    },
    foreign: function (element) {
      var link = linkOf(element);
      return (!!link && elsewhere(leadsTo(link))) || within(cards, element) || within(promotedBlocks, element);
    }
  };
}
)JS";
