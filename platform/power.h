#pragma once
// Putting the computer to sleep or shutting it down, as the program may do
// once a run of downloads has ended. The real one asks the system; tests put
// a recorder in its place.
#include <memory>

class ISystemPower {
public:
    virtual ~ISystemPower() = default;
    // True when the system took the request (sleep begins, or the shut-down
    // is under way); false with nothing done otherwise.
    virtual bool Sleep() = 0;
    virtual bool ShutDown() = 0;
};

// The system's own: sleep (not hibernation, wake events allowed) and a
// planned shut-down that powers the computer off, for which the program
// enables its shut-down privilege first.
std::unique_ptr<ISystemPower> CreateSystemPower();
