#pragma once

// While a save writes a file, the signals that ask a program to end (Ctrl+C, a terminal closed,
// a plain kill) wait until it is done, so that the file is never left half written by them:
// each that came is raised again, as it would have been, once the last hold ends. SIGKILL cannot
// wait; what it leaves is undone from the save's journal.

class HeldSignals {
public:
    HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    ~HeldSignals();
};
