// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/Stats/PageBlocks.h"
#include "Tessellon/Stats/PageReadAhead.h"

#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAbstractButton;
class QBoxLayout;
class QHBoxLayout;

class QVBoxLayout;

namespace tessellon::stats {

class DateText;
class StatsModel;

// Plain text in the secondary colour of its parent's palette, also after the palette changes.
class SecondaryText : public QLabel {
    Q_OBJECT

public:
    explicit SecondaryText(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void recolour();
    bool m_recolouring = false;
};

// Moves a statistics model one calendar day back or forward, never past today, and reloads it: the
// model's guarded reloads make the last click's day the one whose figures show. The label reads
// "Today" or the abbreviated date; a spinner shows while the model loads. Main thread only.
class DayStepper : public QWidget {
    Q_OBJECT

public:
    explicit DayStepper(StatsModel& model, QWidget* parent = nullptr);
    ~DayStepper() override;

    StatsModel& model() const { return *m_model; }
    void shift(int days);

    QAbstractButton* backButton() const { return m_back; }
    QAbstractButton* forwardButton() const { return m_forward; }
    QLabel* label() const { return m_label; }
    QWidget* spinner() const { return m_spinner; }

private:
    void refresh();

    QPointer<StatsModel> m_model;
    std::unique_ptr<DateText> m_text;
    QWidget* m_spinner;
    QAbstractButton* m_back;
    QLabel* m_label;
    QAbstractButton* m_forward;
};

// The titled card of a detail page: the title in the headline font, then the content on the panel
// surface, padded 18, its items 12 apart. Main thread only.
class Section : public QWidget {
    Q_OBJECT

public:
    Section(const QString& title, QWidget* parent = nullptr);
    // Adds an item below the ones before.
    void add(QWidget* item);
    QVBoxLayout* items() const { return m_items; }
    QLabel* title() const { return m_title; }

    static constexpr int padding = 18;

private:
    QLabel* m_title;
    QVBoxLayout* m_items;
};

// The frame of the statistics detail pages: a vertically scrolling column at most 1400 wide at the
// left, padded 32 (34 at the top), with the back link to the Activity page, the title row (title,
// subtitle, a trailing control, the day stepper of a model) and the page's items, 20 apart. The
// column goes in, and the items are made, once the pages' read-ahead is done: a page opened in the
// first moments after launch shows nothing until then. Made with `PageBuild::inSteps` the items
// and the column come in over a few turns of the loop. The frame keeps nothing of its own. Main
// thread only.
class DetailPage : public QScrollArea, public SteppedPage {
    Q_OBJECT

public:
    DetailPage(const QString& title, std::optional<QString> subtitle, QWidget* parent = nullptr, PageBuild build = PageBuild::whole);
    ~DetailPage() override;

    bool whole() const override { return m_steps->whole(); }
    void whenWhole(std::function<void()> done) override { m_steps->whenWhole(std::move(done)); }

    // The subtitle under the title; none hides it.
    void setSubtitle(std::optional<QString> subtitle);
    // The control before the stepper; the frame takes it.
    void setTrailing(QWidget* trailing);
    // A stepper for `model` ends the title row; none removes it.
    void setStepper(StatsModel* model);
    // Below the title, a notice while `model`'s last load failed, with the database's words.
    void showErrorsOf(StatsModel& model);
    // Adds an item of the page below the ones before.
    void addItem(QWidget* item);
    void addRow(QBoxLayout* row);
    // New figures of `model` are painted a turn after they come in, not in the turn that fits the
    // page to them. Asked before anything else of the page listens to the model.
    void paintFiguresNextTurn(StatsModel& model);
    // Makes the page's items with `build` once the pages' read-ahead lets them be measured and
    // painted without loading fonts on this thread (whenPagesPrepared): at once when it does, else
    // later, the column going into the page then, which shows nothing until then. A page calls it
    // once, at the end of its constructor, and makes everything that listens to its models in `build`.
    void buildWhenPrepared(std::function<void()> build);

    QAbstractButton* backLink() const { return m_backLink; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }
    DayStepper* stepper() const { return m_stepper; }
    QWidget* column() const { return m_column; }

    // None before the column is in: a scroll area's own measures with the font.
    QSize sizeHint() const override;

    static constexpr int maxWidth = 1400;

signals:
    // The back link was clicked: the Activity page should show.
    void back();

protected:
    // Work for a turn of its own while new figures wait to be painted, such as painting a picture
    // ahead; whether there was any. Asked again each turn until there is none, then the page paints.
    virtual bool prepareHeldPaint() { return false; }

private:
    void putColumnIn();
    void holdPaint();

    PageColumn* m_column;
    QVBoxLayout* m_items;
    QAbstractButton* m_backLink;
    QLabel* m_title;
    QLabel* m_subtitle;
    QHBoxLayout* m_titleRow;
    QPointer<DayStepper> m_stepper;
    std::function<void()> m_build; // the page's items, to make before the column goes in
    PageSteps* m_steps;
    QTimer m_paintHold; // lets the page paint again, a turn after its figures came in
    // The hold's timer has not fired since the figures came in: it may fire in their turn.
    bool m_paintHoldFresh = false;
    RepaintAhead m_repaintAhead; // once the page's own work for the held paint is done
};

// What a tile shows in place of its figure before `model`'s first figures: "…" while they load,
// "–" when they could not be read; none once they are there.
std::optional<QString> pendingFigure(const StatsModel& model);

// A row of tiles 14 apart that share the width.
QHBoxLayout* tileRow(std::initializer_list<QWidget*> tiles);

} // namespace tessellon::stats
