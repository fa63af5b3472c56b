// SPDX-License-Identifier: MIT
#pragma once

#include "IslandSpec/ReviewConcerns.h"
#include "Tessellon/App/Import/PendingImport.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace tessellon::platform {
class Applications;
}

namespace tessellon::app {

class AgentSettings;
class Capsule;
class WrappedText;

// What the user's agent makes of a shared widget: the agent asked, the summary as it streams in
// (inline Markdown only, its links opened only on a click and only http, https and mailto), a
// progress row while the agent reads, the failure when the run fails, and, once the summary is
// complete, the verdict of its last line as a badge. Under it always the caution that this is a
// model's read. Only displays; follows the pending import and the agent choice. Main thread only.
class SummaryCard : public QWidget {
    Q_OBJECT

public:
    // `opener` opens the links of the summary; may be null (links then open nothing).
    SummaryCard(PendingImport& pending, const AgentSettings& agents, platform::Applications* opener,
        QWidget* parent = nullptr);

    QString headerText() const;
    // The verdict the badge shows; none while no badge shows.
    std::optional<spec::Verdict> shownVerdict() const;
    Capsule* badge() const { return m_badge; }
    // The body as shown: the explanation, the summary text or the failure; "" when none shows.
    QString bodyText() const;
    QLabel* summaryLabel() const { return m_summary; }
    bool showsProgress() const;
    bool showsFailure() const;

    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool openLink(const QString& address);

    QPointer<PendingImport> m_pending;
    const AgentSettings& m_agents;
    platform::Applications* m_opener;
    QLabel* m_header;
    Capsule* m_badge = nullptr;
    QWidget* m_badgeSlot;
    QLabel* m_explanation;
    QLabel* m_summary;
    QWidget* m_progress;
    QWidget* m_failure;
    WrappedText* m_failureText;
    std::optional<spec::Verdict> m_verdict;
};

} // namespace tessellon::app
