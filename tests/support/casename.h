// A table's case as GoogleTest prints it: by its name, so a failure (and the
// CTest name of an e2e case) says which row it is, never the row's bytes.
// GoogleTest looks for PrintTo beside the case's type: a test brings this
// one in with `using testsupport::PrintTo;` where its cases are declared.
#pragma once

#include <ostream>

namespace testsupport {

// A case with a printable name.
template <typename Case>
concept NamedCase = requires(std::ostream& out, const Case& c) {
    out << c.name;
};

template <NamedCase Case> void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

} // namespace testsupport
