// A floor of the start-up benchmark: a fresh process that reads the workspace file and parses it with simdjson,
// nothing more.
#include "ProcStatus.h"

#include <simdjson.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    simdjson::dom::parser parser;
    simdjson::padded_string text;
    if (simdjson::padded_string::load(argv[1]).get(text) != simdjson::SUCCESS)
        return 1;
    simdjson::dom::element root;
    if (parser.parse(text).get(root) != simdjson::SUCCESS)
        return 1;
    ProcStatus::report("parsed");
    return 0;
}
