#pragma once

// Script pieces the finder's page readers share; each is a set of function
// declarations to put ahead of a reading script's body.

// absolute(text): the text as an absolute http(s) URL against the document's base,
// or '' (empty, data:, javascript:, unparsable).
// srcsetEntries(text): [{url, w, x}] of a srcset attribute, URLs absolute; w or x is 0
// when the entry does not give it.
extern const char* const UrlFunctionsScript;

// shown(element): the element takes room on the page and is not hidden.
// logInShown(): a password field is shown, as on a log-in form.
extern const char* const ShownFunctionsScript;

// What of an item page is the item's own, told from links and structure (never from
// class names or ids); after UrlFunctionsScript.
//
// itemNumberOf(href): the item number a link carries in its id parameter, or ''.
// itemParts(side): {number, foreign(element), promoted(element)} for the page shown.
//   number: the shown item's number ('' when the address carries none, as on a page an
//   item gone away sends the browser to).
//   foreign(element): true when the element lies in a part of the page that is another
//   item's or a shop's: inside a link that leads to another item or a shop; inside the
//   card around such a link (the largest box around it that holds no link to another item
//   or shop, no heading of the page and no picture of side pixels or more of its own: one
//   for an item's card, whose picture may sit beside its link); or inside a promoted block.
//   A link to another page (a coupon, a brand's story) leaves its pictures the item's.
//   ofOthers(element): inside a link to another item, another item's card or a promoted
//   block: what it shows or names belongs to another item or a paid placement.
//   promoted(element): inside a block marked as paid placement (推广, 广告, 赞助, sponsored,
//   AD as a word of their own in an element's words or a picture's or link's label): the
//   largest box around the mark that holds no item link, no page heading and no large
//   picture but the mark's own.
extern const char* const ItemPartsScript;
