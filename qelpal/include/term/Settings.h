#pragma once
// The settings of the controlling terminal, kept to be put back after a
// program that changes them (su turns the echo off while it asks for a
// password) has ended, however it ended.
#include "NoCopy.h"

#include <memory>

struct termios;

namespace qel::term {

class SavedSettings : NoCopy {
public:
    // Saves the settings of the controlling terminal, if there is one.
    SavedSettings();
    // Puts them back.
    ~SavedSettings();

    // Puts the saved settings back; without a terminal it does nothing.
    void restore() noexcept;

private:
    int m_fd = -1;
    std::unique_ptr<termios> m_settings;
};

} // namespace qel::term
