// The installation builder's library, compiled into the command: the build
// links commands with the system only, and the tests with tools/lib.
#include "../lib/install/builder.cpp"
#include "../lib/install/catalogue.cpp"
#include "../lib/install/dbf_writer.cpp"
#include "../lib/install/generate.cpp"
#include "../lib/install/model.cpp"
#include "../lib/install/schema.cpp"
