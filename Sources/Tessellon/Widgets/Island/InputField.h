// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Widgets/Island/BlockItems.h"
#include "Tessellon/Widgets/Island/SearchRow.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace tessellon::app {

// The card's text input. In its plain form a one-line field whose trimmed text goes to the
// block's actions on Return. A field that searches widgets also lists, as the user types, the
// finder's results under a head row that hands the typed text on; the arrow keys move the
// highlight, Return, a click or Ctrl with a digit 1-9 picks a result. Picking a command whose
// inputs are not complete turns the field into the command's phrase with a blank per input:
// Tab and Shift+Tab move between the blanks, Return checks and runs, and the runtime's Escape
// (the model's cancelFill) goes back to the search with its text. Main thread only.
class InputFieldItem final : public BlockItem {
public:
    explicit InputFieldItem(std::string identity);
    ~InputFieldItem() override;

    void update(const spec::Rendered::Block& block, const ViewEnv& env) override;
    QSizeF measure(double width, const ViewEnv& env) override;
    void place(const QRectF& rect, const ViewEnv& env) override;
    void paint(QPainter& painter, const ViewEnv& env) override;
    ViewItem* itemAt(QPointF point) override;
    void forEachChild(const std::function<void(ViewItem&)>& visit) override;
    void followHost(QPointF hostOrigin) override;
    void leave() override;

    // Picks result n (1 is the first) when there is one; Ctrl with a digit in the search field.
    void pickResult(int n);
    // Leaves phrase filling for the search, whose text is as it was.
    void cancelFill();

    // What is shown, for the island's tests and screenshots.
    QLineEdit* searchField() const;
    const std::vector<spec::WidgetMatch>& matches() const;
    std::vector<SearchRow> rows() const; // the head row first; empty without results
    int selected() const;
    bool isFilling() const;
    std::optional<QString> problem() const;
    QStringList problemLines() const; // the problem as it is shown, line by line
    std::vector<std::string> blankNames() const; // in phrase order, repeats included
    std::vector<QLineEdit*> blanks() const;      // the same order
    std::optional<std::string> focusedBlank() const;
    QString hintLine() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tessellon::app
