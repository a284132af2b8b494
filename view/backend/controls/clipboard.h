// read-clipboard and write-clipboard on the display layer's clipboard
// (platform/display/clipboard.h): its content to values and back. Text is a string!, a
// file list a block! of file! values (the platform paths through the library's
// to-zel-file), an image an image! through the image codecs; an image! goes out as PNG and
// as a bitmap of its pixels.
#pragma once
#include "runtime/core/cell.h"

namespace zel::view::clipboard {

// The clipboard's first usable content; none when it holds nothing usable or cannot be
// opened.
void read(Cell& result);
// Puts a string!, a block! of file names, an image! or none (which only empties it) on the
// clipboard; true when every form was handed over. Anything else raises script/invalid-arg.
void write(const Cell& data, Cell& result);

}  // namespace zel::view::clipboard
