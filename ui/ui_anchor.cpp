// Placeholder so the library is never empty.
namespace { [[maybe_unused]] int ui_anchor; }
