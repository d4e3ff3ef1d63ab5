/*
 * Holds JavaScript that runs in a browser page to tell which shop a listing card or an item page
 * belongs to, as an object of id, link and name. isShopLink accepts addresses shaped like a shop's
 * and rejects any that carry an item's id parameter. shopNumberOf reads a seller number, or else a
 * shop number prefixed shop:, from data attributes or named input fields. shopIn looks inside one
 * element, and pageShop looks over the whole page, skipping whatever parts.ofOthers marks as
 * another item's. cardOf finds the box around one item's link.
 */
#include "find/ShopScripts.h"

// The order of sources differs. pageShop trusts the page's inline scripts first, searching those
// that name the item's number before the rest so a recommendation's seller is not taken, then
// fields, then links. shopIn tries links, then fields, and reads scripts only when given
// document.body. Each name is cut to 100 characters. cardOf climbs parents while no link inside
// names a different id, leading zeros ignored, and stops below body: in a box holding links to
// items 12 and 34, climbing from item 12's link stops at the last parent without 34.
const char* const ShopFunctionsScript = R"JS(
var SHOP_LINK = /\/\/shop\d+\.|\/shop\.htm|[?&](user_?(number_?)?id|seller_?id|shop_?id)=\d/i;
function shopWords(element) {
  return element ? (element.innerText || element.textContent || element.value || '').replace(/\s+/g, ' ').trim() : '';
}
function isShopLink(href) {
  return !!href && SHOP_LINK.test(href) && !/[?&]id=\d/i.test(href);
}
// The seller's number, else the shop's as "shop:N", an element or field carries.
function shopNumberOf(element) {
  var seller = element.getAttribute('data-seller-id') || element.getAttribute('data-sellerid') || '';
  var shop = element.getAttribute('data-shop-id') || element.getAttribute('data-shopid') || '';
  if (element.tagName === 'INPUT') {
    var name = (element.getAttribute('name') || '').toLowerCase().replace(/_/g, '');
    if (/^(sellerid|userid|usernumberid)$/.test(name)) seller = element.value || '';
    else if (name === 'shopid') shop = element.value || '';
  }
  seller = String(seller).trim();
  shop = String(shop).trim();
  return seller ? seller : shop ? 'shop:' + shop : '';
}
var SHOP_FIELDS = '[data-seller-id], [data-shop-id], [data-sellerid], [data-shopid], input[name=seller_id], ' +
                  'input[name=sellerId], input[name=user_id], input[name=userId], input[name=user_number_id], ' +
                  'input[name=shop_id], input[name=shopId]';
// The seller and shop a page's own configuration script names: {seller, shop, name}.
// Scripts naming the item's number come first: data of other items (recommendations)
// may sit in scripts of their own.
function configShop(skip, number) {
  var found = {seller: '', shop: '', name: ''};
  var scripts = Array.prototype.filter.call(document.querySelectorAll('script:not([src])'), function (script) {
    return !skip || !skip(script);
  });
  if (number) {
    var naming = new RegExp('(^|\\D)0*' + number + '(\\D|$)');
    scripts = scripts.filter(function (script) { return naming.test(script.textContent || ''); }).concat(
        scripts.filter(function (script) { return !naming.test(script.textContent || ''); }));
  }
  for (var k = 0; k < scripts.length; ++k) {
    var text = scripts[k].textContent || '';
    var m = /["']?(sellerId|seller_id|userId|user_id|userNumberId|user_number_id)["']?\s*[:=]\s*["']?(\d+)/.exec(text);
    if (m && !found.seller) found.seller = m[2];
    m = /["']?(shopId|shop_id)["']?\s*[:=]\s*["']?(\d+)/.exec(text);
    if (m && !found.shop) found.shop = m[2];
    var n = /["']?shopName["']?\s*[:=]\s*"((?:[^"\\]|\\.)*)"/.exec(text);
    if (n && !found.name) { try { found.name = JSON.parse('"' + n[1] + '"'); } catch (e) {} }
  }
  return found;
}
function shopIn(root) {
  var shop = {id: '', link: '', name: ''};
  if (!root) return shop;
  var links = root.querySelectorAll('a[href]');
  for (var i = 0; i < links.length && !shop.link; ++i) {
    var href = absolute(links[i].getAttribute('href'));
    if (isShopLink(href)) {
      shop.link = href;
      shop.name = shopWords(links[i]);
    }
  }
  var fields = root.querySelectorAll(SHOP_FIELDS);
  for (var j = 0; j < fields.length && !shop.id; ++j) {
    shop.id = shopNumberOf(fields[j]);
    if (shop.id && !shop.name && fields[j].tagName !== 'INPUT') shop.name = shopWords(fields[j]);
  }
  if (!shop.id && root === document.body) {
    var config = configShop(null, '');
    shop.id = config.seller || (config.shop ? 'shop:' + config.shop : '');
    if (!shop.name) shop.name = config.name;
  }
  if (!shop.name) shop.name = shopWords(root.querySelector('[class*=shop-name], [class*=shopname], [class*=shopName]'));
  shop.name = shop.name.slice(0, 100);
  return shop;
}
function pageShop(parts) {
  var shop = {id: '', link: '', name: ''};
  if (!document.body) return shop;
  function mine(element) { return !parts.ofOthers(element); }
  var config = configShop(parts.ofOthers, parts.number);
  shop.id = config.seller || (config.shop ? 'shop:' + config.shop : '');
  shop.name = config.name;
  var fieldName = '';
  var fields = Array.prototype.filter.call(document.body.querySelectorAll(SHOP_FIELDS), mine);
  for (var j = 0; j < fields.length && !shop.id; ++j) {
    shop.id = shopNumberOf(fields[j]);
    if (shop.id) {
      var words = shopWords(fields[j].tagName === 'INPUT' ? fields[j].parentElement : fields[j]);
      if (words.length <= 60) fieldName = words;
    }
  }
  var links = Array.prototype.filter.call(document.body.querySelectorAll('a[href]'), mine);
  for (var i = 0; i < links.length && !shop.link; ++i) {
    var href = absolute(links[i].getAttribute('href'));
    if (isShopLink(href)) {
      shop.link = href;
      if (!shop.name) shop.name = shopWords(links[i]);
    }
  }
  if (!shop.name) shop.name = fieldName;
  if (!shop.name) {
    var named = Array.prototype.filter.call(
        document.body.querySelectorAll('[class*=shop-name], [class*=shopname], [class*=shopName]'), mine);
    shop.name = shopWords(named[0]);
  }
  shop.name = shop.name.slice(0, 100);
  return shop;
}
// The largest box around an item's link that holds no link to another item: its card.
function cardOf(link, number) {
  var node = link;
  while (node.parentElement && node.parentElement !== document.body) {
    var up = node.parentElement, others = up.querySelectorAll('a[href]'), mixed = false;
    for (var i = 0; i < others.length && !mixed; ++i) {
      var m = /[?&]id=(\d+)/i.exec(others[i].getAttribute('href') || '');
      if (m && m[1].replace(/^0+/, '') !== number) mixed = true;
    }
    if (mixed) break;
    node = up;
  }
  return node;
}
)JS";
