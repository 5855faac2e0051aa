#pragma once
// Named character references: the 252 HTML 4 entities and "apos".

// The character that `name` (ASCII, without '&' and ';') stands for, or 0 when it is no entity.
// An exact match wins; otherwise A to Z compare folded, and of a pair such as Eacute and
// eacute the capitalised name is taken.
int LookUpXmlEntity(const char *name);
