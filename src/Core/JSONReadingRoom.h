#pragma once

#include <QtGlobal>

namespace JSONCoding {

// Gives this thread's kept parser room back now. For a large document that is read once and never followed by
// another (a workspace file opened at start), keeping the parser's buffers only holds memory; the writer's output
// buffer, which the next save reuses, stays.
void releaseReadingRoom();

// Gives this thread's kept output buffer back now: a large document written once to be looked at, not to be saved
// again soon, should not leave its room held.
void releaseWritingRoom();

struct KeptRoomSize
{
    // How many bytes of document the parser has room for.
    qsizetype reading = 0;
    // The output buffer's capacity.
    qsizetype writing = 0;
};
// What this thread keeps between documents.
KeptRoomSize keptRoom();

// The parser reads up to this many bytes past a document's end. A large document whose array has that much spare
// capacity past its end (a file read with room for it) is parsed where it is, without a copy.
inline constexpr qsizetype parserReadsPastEnd = 64;

} // namespace JSONCoding
