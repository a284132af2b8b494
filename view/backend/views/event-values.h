// The event! values on both sides of the dispatch: the fields of the one being dispatched,
// read from the dispatch's record (its face, offset, key, picked item, flags), and an event!
// made by the language turned into the input message it stands for (send-event-os), posted
// or handed to the message loop's pre-filter at once.
#pragma once

namespace zel::gui::events {

// Installs the event! field reader and the event sender in the runtime's hooks.
void install_hooks();

}  // namespace zel::gui::events
