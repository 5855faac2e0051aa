#pragma once
// How deep the elements of an XML text nest, found before TinyXML parses it. TinyXML parses
// each element inside the call that parses its parent, so a document nested deep enough runs
// the thread out of stack; this looks at the bytes once and builds nothing.
#include <cstddef>

// True when TinyXML, parsing `bytes`, could reach an element more than `max_depth` levels deep
// (the root element is level 1). The bytes are read the way TinyXML reads them, so that no
// markup it would parse is hidden from the count (xml_nesting.cpp says how); past the point
// where TinyXML would give up, the count goes on, which can only make the answer true sooner.
bool XmlNestingExceeds(const char *bytes, size_t size, int max_depth);
