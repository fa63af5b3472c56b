// SPDX-License-Identifier: MIT
#pragma once

#include "Agents/AgentInfo.h"
#include "Agents/MCPSetup.h"
#include "Tessellon/App/MainWindow/TessButton.h"

#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace tessellon::platform {
class Clipboard;
}

namespace tessellon::app {

// An agent's logo file by its id; none when it has no logo.
using AgentLogoFinder = std::function<std::optional<QString>(const std::string& id)>;

// One installed agent and how to register the tool server with it.
struct SetupEntry {
    agents::AgentInfo agent;
    agents::MCPSetup setup;
};

// The tool server this executable serves to agents used outside the application: its path,
// "mcp", "--widgets"; every installed agent that takes it, in the detected order. None without
// the executable's path.
std::vector<SetupEntry> setupEntries(const std::vector<agents::AgentInfo>& detected, const std::optional<std::string>& executable);

// What a row copies and shows as its tooltip: the command line, or the configuration entry as
// pretty JSON.
QString setupText(const agents::MCPSetup& setup);
// The row's second line: where the entry goes, or that the command runs in a terminal.
QString setupHint(const agents::MCPSetup& setup);

// The copy button of a setup row: a symbol and "Copy", or a check mark and "Copied".
class CopyButton : public TessButton {
    Q_OBJECT

public:
    explicit CopyButton(QWidget* parent = nullptr);
    void setCopied(bool copied);
    bool copied() const { return m_copied; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_copied = false;
};

// One agent's row: its logo in its colour, its name, where the entry goes, and the copy button.
// A copy puts the text on the clipboard (replacing all it held) and reads "Copied" for the next
// 2 seconds. Main thread only.
class SetupRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int copiedMs = 2000;

    SetupRow(const agents::AgentInfo& agent, std::optional<QString> logo, agents::MCPSetup setup,
             platform::Clipboard& clipboard, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    // Absent before the first copy.
    std::optional<bool> copied() const { return m_copied; }
    CopyButton& copyButton() const { return *m_button; }
    void copy();

private:
    QString m_text;
    platform::Clipboard& m_clipboard;
    std::optional<bool> m_copied;
    CopyButton* m_button;
    QTimer m_reset;
};

// The Agent page's block for agents used on their own: a heading and a card of setup rows, one
// per installed agent that takes the tool server; hidden when there is none. Main thread only.
class AgentSetupBlock : public QWidget {
    Q_OBJECT

public:
    AgentSetupBlock(std::optional<std::string> executable, AgentLogoFinder logo, platform::Clipboard& clipboard,
                    QWidget* parent = nullptr);

    // Rebuilds the rows for these installed agents (rows that stay keep their copy state).
    void setAgents(const std::vector<agents::AgentInfo>& detected);
    const std::vector<SetupRow*>& rows() const { return m_rows; }
    int dividers() const;

private:
    std::optional<std::string> m_executable;
    AgentLogoFinder m_logo;
    platform::Clipboard& m_clipboard;
    std::vector<std::string> m_shown; // the ids of the rows
    std::vector<SetupRow*> m_rows;
    QVBoxLayout* m_card;
};

} // namespace tessellon::app
