// The result-file fixture of the end-to-end cases, shared by the picture
// command tests.
#include "tests/e2e/result_fixture.cpp"
