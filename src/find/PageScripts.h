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
