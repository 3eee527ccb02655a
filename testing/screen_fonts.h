#pragma once

namespace kiwa::testing {

// Registers the interface fonts from the npm font packages, as the application does from its
// embedded files: the "latin" subset of each face only (a "latin-ext" file of the same family would
// shadow the basic letters). Once per process.
void registerScreenFonts();

} // namespace kiwa::testing
