#pragma once

namespace JSONCoding {

// Gives this thread's kept parser room back now. For a large document that is read once and never followed by
// another (a workspace file opened at start), keeping the parser's buffers only holds memory; the writer's output
// buffer, which the next save reuses, stays.
void releaseReadingRoom();

} // namespace JSONCoding
