#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/SystemSettings.h"

namespace morvala::lnx {

// The desktop's Bluetooth settings, found by their desktop entries (GNOME's settings panel,
// KDE's settings module, blueman's manager): the first installed entry that the current
// desktop shows, else the first installed one. Launching starts that entry, which opens the
// Bluetooth page; "revealing the Bluetooth pane" launches it again, which brings a running
// single-instance settings program forward on that page.
class DesktopSystemSettings final : public SystemSettings {
public:
    // Desktop-file ids, in order of preference.
    static std::vector<std::string> standardEntries();

    explicit DesktopSystemSettings(std::vector<std::string> entries = standardEntries()) : entries_(std::move(entries)) {}

    // One of the entries is installed and usable.
    bool isInstalled() const override { return !entryFile().empty(); }
    // Names the packages of the standard entries.
    std::string whatToInstall() const override;
    // A process of this user runs the entry's program.
    bool isRunning() const override;
    // A launch within a few seconds of the last one is taken as still under way and starts
    // nothing more, as the wizard asks again every tenth of a second until the program runs.
    bool launch() override;
    // The desktop raises another program when it is started through its entry, not on request:
    // the reveal below does it.
    void activate(unsigned options) override;
    // Only the reveal of the Bluetooth pane is understood.
    std::optional<std::string> executeScript(const std::string& source) override;

    // The chosen entry's file; empty when none is installed.
    std::string entryFile() const;

private:
    // Starts the chosen entry; the error's text when it could not.
    std::optional<std::string> start() const;

    std::vector<std::string> entries_;
    std::optional<std::chrono::steady_clock::time_point> lastLaunch_;
};

}  // namespace morvala::lnx
