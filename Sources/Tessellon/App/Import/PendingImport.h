// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/ReviewConcerns.h"
#include "IslandSpec/WidgetReview.h"

#include <QObject>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tessellon::agents {
class AgentConnection;
}

namespace tessellon::app {

class AgentSettings;

// A shared widget unpacked into a private folder and reviewed, waiting for the user to install it
// or throw it away, with the summary that the user's agent writes of its files.
//
// The summary is asked only of Claude Code, through the read-only connection (no tools, no tool
// server, in the temporary folder), so nothing in the files can make the agent act. The files go
// to it as data between markers of a fresh random id. Nothing of the folder is run, installed or
// opened here. Main thread only; every change signal follows the stored value.
class PendingImport : public QObject {
    Q_OBJECT

public:
    enum class SummaryState { none, working, done, failed };

    // What the read-only connection puts before the files.
    static const std::string reviewContext;

    // `root` is the private folder the zip was unpacked into (removed whole by discard());
    // `folder` the one below it that holds widget.json. Reads and starts nothing.
    // `concerns` are the review's (spec::concernsOf), summed up on the worker that made it.
    PendingImport(std::filesystem::path root, std::filesystem::path folder, spec::WidgetReview review,
        std::vector<spec::Concern> concerns, QObject* parent = nullptr);
    // Ends a run still going; leaves the folder (discard() removes it).
    ~PendingImport() override;

    const std::filesystem::path root;
    const std::filesystem::path folder;
    const spec::WidgetReview review;
    const std::vector<spec::Concern> concerns;

    const std::string& summary() const { return m_summary; }
    SummaryState summaryState() const { return m_state; }
    // The failure's description while the state is failed.
    const std::string& failure() const { return m_failure; }
    bool hasConnection() const { return m_connection != nullptr; }

    // Starts the summary once: only from `none`, and only when the settings give a read-only
    // connection (Claude Code chosen); otherwise the state stays `none` and a later call may
    // start it. Never throws.
    void summarize(const AgentSettings& settings);

    // The agent's reply so far, as it streams: replaces the summary, but only while the summary
    // is being written, so that an update that arrives late never changes a finished one (or the
    // verdict read from it).
    void receive(const std::string& reply);

    // Stops a run still going (it then fails with "closed") and deletes the unpacked folder,
    // ignoring errors. The summary and its state stay as they are.
    void discard();

signals:
    void summaryChanged();
    void summaryStateChanged();

private:
    void finish(SummaryState state, std::string summary, std::string failure);

    std::string m_summary;
    SummaryState m_state = SummaryState::none;
    std::string m_failure;
    std::unique_ptr<agents::AgentConnection> m_connection;
};

} // namespace tessellon::app
