// "migration.json", the record of what a move to a server has already created there.
#include "FuzzSupport.h"

#include "Migration/MigrationJournal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::readAndRoundTrip<MigrationJournal>(Fuzz::bytes(data, size));
    return 0;
}
