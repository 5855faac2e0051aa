// Placeholder so the library is never empty.
namespace { [[maybe_unused]] int xmldoc_anchor; }
