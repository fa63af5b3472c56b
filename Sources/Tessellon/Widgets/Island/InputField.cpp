// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/InputField.h"

#include "Tessellon/Widgets/Island/InputText.h"
#include "Tessellon/Widgets/Island/InteractiveValues.h"
#include "Tessellon/Widgets/Island/TextLayout.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <map>

namespace tessellon::app {

namespace {

using Block = spec::Rendered::Block;
using Part = spec::CommandSpec::PhrasePart;
using W = FontSpec::Weight;

constexpr int maxRows = 9;
// The key hints name the keys as the cards' keycaps do.
const QString enterHint = QStringLiteral("Return");
QString pickHint(int n)
{
    return QStringLiteral("Ctrl+") + QString::number(n);
}

QFont fieldFont()
{
    return paint::font(14);
}

QFont blankFont()
{
    return paint::font(14, W::semibold);
}

QFont problemFont()
{
    return paint::font(12);
}

// Only a bound against a runaway sentence; a real one takes two or three lines.
constexpr std::int64_t maxProblemLines = 40;

double lineOf(const QFont& font)
{
    return std::ceil(paint::lineHeight(font));
}

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

// Spaces and tabs at both ends; line breaks stay, as typed.
bool isBlank(const std::string& text)
{
    return text.find_first_not_of(" \t") == std::string::npos;
}

void styleEdit(QLineEdit& edit, const QFont& font)
{
    edit.setFrame(false);
    edit.setAttribute(Qt::WA_MacShowFocusRect, false);
    edit.setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: rgba(255,255,255,235); border: none;"
                                      " padding: 0; selection-background-color: rgba(255,255,255,70); }"));
    edit.setFont(font);
    QPalette palette = edit.palette();
    palette.setColor(QPalette::PlaceholderText, paint::white(0.4));
    edit.setPalette(palette);
    edit.setTextMargins(0, 0, 0, 0);
}

// The search field: Return, the arrows and Ctrl with a digit go to the search; every other key
// edits as in any text field. Escape is left to the island's key handling.
class SearchEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    std::function<void()> onReturn = [] {};
    std::function<bool(int)> onMove = [](int) { return false; };
    std::function<void(int)> onPick = [](int) {};

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const int key = event->key();
        const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            onReturn();
            return;
        }
        if ((key == Qt::Key_Down || key == Qt::Key_Up) && modifiers == Qt::NoModifier
            && onMove(key == Qt::Key_Down ? 1 : -1)) {
            event->accept();
            return;
        }
        if (modifiers == Qt::ControlModifier && key >= Qt::Key_1 && key <= Qt::Key_9) {
            event->accept();
            onPick(key - Qt::Key_0);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

// Room between the caret and the name an empty blank shows, so the caret does not sit on the
// name's first letter.
constexpr double nameGap = 3;

// One blank of a command's phrase. Tab never leaves the phrase: it moves between the blanks.
// While empty it shows the input's name just right of the caret: a line edit's own placeholder
// starts where the caret stands.
class BlankEdit final : public QLineEdit {
public:
    BlankEdit(std::string input, QWidget* parent)
        : QLineEdit(parent)
        , name(std::move(input))
        , shownName(QString::fromStdString(name))
    {
        setAccessibleName(shownName);
    }
    const std::string name;
    const QString shownName;
    std::function<void(int)> onTab = [](int) {};
    std::function<void()> onReturn = [] {};
    std::function<void(bool)> onFocus = [](bool) {};

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                key->accept();
                onTab(key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? -1 : 1);
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                key->accept();
                onReturn();
                return true;
            }
        }
        return QLineEdit::event(event);
    }
    void paintEvent(QPaintEvent* event) override
    {
        QLineEdit::paintEvent(event);
        if (!text().isEmpty())
            return;
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::PlaceholderText));
        const QRectF room = QRectF(cursorRect()).adjusted(0, -2, 0, 2);
        const double x = room.center().x() + nameGap;
        painter.drawText(QRectF(x, 0, std::max(width() - x, 0.0), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            shownName);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        QLineEdit::focusInEvent(event);
        onFocus(true);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        onFocus(false);
    }
};

// A widget made for the island goes with deleteLater: it may be the one whose key press or
// edit is being handled when the field goes away.
template <typename T>
void retire(QPointer<T>& widget)
{
    if (!widget)
        return;
    widget->hide();
    widget->disconnect();
    widget->deleteLater();
    widget = nullptr;
}

} // namespace

struct InputFieldItem::State {
    // One laid-out piece of the phrase line: a word of its text or a blank.
    struct Piece {
        QString text;                 // for a word
        std::optional<std::size_t> blank; // index into blanks
        QRectF rect;                  // the whole piece, in island coordinates
    };

    Block::Input input;
    ViewEnv env;
    std::optional<QRectF> shownArea; // see ViewEnv
    InputText text;
    // The command being filled, its values so far and the last failed check.
    std::optional<spec::WidgetMatch> fillMatch;
    std::map<std::string, std::string> fillValues;
    std::optional<QString> problem;
    QStringList problemLines; // as laid out
    std::vector<spec::WidgetMatch> matches;
    // Row views are kept once made, so that a pointer the island holds to one stays valid
    // while the list shrinks; only the first `shownRows` are in use.
    std::vector<std::unique_ptr<SearchRowItem>> rows;
    std::size_t shownRows = 0;
    QPointer<SearchEdit> field;
    std::vector<QPointer<BlankEdit>> blanks; // one per input part, in phrase order
    std::optional<std::string> focused;      // the blank with the keyboard
    // Layout, in island coordinates.
    QRectF frame;
    QRectF fieldRect;
    QRectF phraseRect;
    std::vector<Piece> pieces;
    double phraseLine = 0;
    QRectF problemRect;
    QRectF hintRect;

    ~State()
    {
        if (fillMatch)
            env.finder.setFilling(false);
        retire(field);
        for (auto& blank : blanks)
            retire(blank);
    }

    // The card went away: its fields go at once rather than with the fading picture.
    void leave()
    {
        if (fillMatch) {
            fillMatch.reset();
            env.finder.setFilling(false);
        }
        retire(field);
        for (auto& blank : blanks)
            retire(blank);
        blanks.clear();
        shownRows = 0;
    }

    QString typed() const { return text.value().trimmed(); }
    bool filling() const { return fillMatch && fillMatch->phrase; }

    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        if (filling())
            for (const Part& part : *fillMatch->phrase)
                if (part.kind == Part::Kind::input)
                    names.push_back(part.text);
        return names;
    }

    void relayout()
    {
        const std::function<void()> again = env.relayout;
        again();
    }

    void makeField()
    {
        if (field || !env.host)
            return;
        auto* edit = new SearchEdit(env.host);
        styleEdit(*edit, fieldFont());
        edit->onReturn = [this] { submitField(); };
        edit->onMove = [this](int step) { return move(step); };
        edit->onPick = [this](int n) { pickResult(n); };
        // Connections live with this state (`text`), not with the widgets, which go later.
        QObject::connect(edit, &QLineEdit::textChanged, &text, [this](const QString& value) {
            if (value != text.value())
                text.setValue(value);
        });
        // Every edit brings the highlight back to the head row, agent or none: a result runs only
        // when the user highlights it or presses its number, never for a sentence typed at it.
        QObject::connect(&text, &InputText::valueChanged, edit, [this] {
            text.setSelected(0);
            search();
            relayout();
        });
        field = edit;
        edit->show();
        edit->setFocus();
    }

    // The results for what is typed now, the first nine of what the finder gives.
    void search()
    {
        matches.clear();
        if (input.searchesWidgets) {
            matches = env.finder.find(typed());
            if (matches.size() > maxRows)
                matches.resize(maxRows);
        }
        updateRows();
    }

    void updateRows()
    {
        shownRows = matches.empty() || filling() ? 0 : matches.size() + 1;
        while (rows.size() < shownRows)
            rows.push_back(std::make_unique<SearchRowItem>("search.row." + std::to_string(rows.size())));
        const int highlighted = text.selected();
        for (std::size_t i = 0; i < shownRows; ++i)
            rows[i]->update(row(i, highlighted), env);
    }

    SearchRow row(std::size_t i, int highlighted)
    {
        SearchRow row;
        row.selected = static_cast<int>(i) == highlighted;
        if (i == 0) {
            row.symbol = QStringLiteral("sparkles");
            row.title = typed();
            row.subtitle = env.finder.askLabel();
            row.hint = enterHint;
            row.action = [this] { submitTyped(); };
            return row;
        }
        const spec::WidgetMatch& match = matches[i - 1];
        // An application whose icon cannot be found shows a generic application symbol.
        row.symbol = match.symbol ? qs(*match.symbol)
            : match.command       ? QStringLiteral("bolt.fill")
            : match.app           ? QStringLiteral("app")
                                  : QStringLiteral("square.on.square");
        if (match.app)
            row.app = qs(*match.app);
        if (match.image)
            row.image = qs(*match.image);
        row.title = qs(match.title);
        if (match.subtitle)
            row.subtitle = qs(*match.subtitle);
        row.hint = row.selected ? enterHint : pickHint(static_cast<int>(i));
        row.action = [this, i] { pickResult(static_cast<int>(i)); };
        return row;
    }

    bool move(int step)
    {
        if (matches.empty())
            return false;
        text.setSelected(std::clamp(text.selected() + step, 0, static_cast<int>(matches.size())));
        updateRows();
        if (env.host)
            env.host->update();
        return true;
    }

    void submit(const QString& submitted)
    {
        const std::vector<spec::Action> actions = input.actions;
        const ClickHandler onClick = env.onClick;
        onClick(actions, values::input(submitted));
    }

    // The head row: the typed text goes to the block's actions.
    void submitTyped()
    {
        const QString taken = typed();
        setText({});
        submit(taken);
    }

    void submitField()
    {
        const int s = text.selected();
        if (s >= 1 && s <= static_cast<int>(matches.size())) {
            pickResult(s);
            return;
        }
        if (typed().isEmpty())
            return;
        submitTyped();
    }

    void setText(const QString& value)
    {
        if (field)
            field->setText(value); // reaches `text` through textChanged
        else
            text.setValue(value);
    }

    void pickResult(int n)
    {
        if (n < 1 || n > static_cast<int>(matches.size()) || filling())
            return;
        pick(matches[static_cast<std::size_t>(n - 1)]);
    }

    void pick(spec::WidgetMatch match)
    {
        if (match.phrase && env.finder.check(match)) {
            fillValues = match.values;
            problem.reset();
            fillMatch = std::move(match);
            env.finder.setFilling(true);
            startPhrase();
            return;
        }
        setText({});
        const WidgetFinder finder = env.finder;
        finder.run(match); // may replace this card: nothing is touched after it
    }

    void startPhrase()
    {
        for (auto& blank : blanks)
            retire(blank);
        blanks.clear();
        focused.reset();
        if (field) {
            field->hide();
            field->clearFocus();
        }
        updateRows();
        if (env.host) {
            for (const std::string& name : names()) {
                auto* blank = new BlankEdit(name, env.host);
                styleEdit(*blank, blankFont());
                if (const auto value = fillValues.find(name); value != fillValues.end())
                    blank->setText(qs(value->second));
                blank->onTab = [this, name](int step) { tab(name, step); };
                blank->onReturn = [this] { runFilled(); };
                blank->onFocus = [this, name](bool in) {
                    if (in)
                        focused = name;
                    else if (focused == name)
                        focused.reset();
                    if (env.host)
                        env.host->update();
                };
                QObject::connect(blank, &QLineEdit::textEdited, &text, [this, name, blank](const QString& value) {
                    edited(name, value, blank);
                });
                blanks.emplace_back(blank);
                blank->show();
            }
        }
        relayout();
        // The first blank to fill takes the keyboard once the phrase is on screen.
        if (field) {
            QTimer::singleShot(0, &text, [this] {
                if (!filling())
                    return;
                const auto order = names();
                if (order.empty())
                    return;
                auto first = std::find_if(order.begin(), order.end(), [&](const std::string& name) {
                    const auto value = fillValues.find(name);
                    return value == fillValues.end() || value->second.empty();
                });
                focusBlank(first == order.end() ? order.front() : *first);
            });
        }
    }

    void focusBlank(const std::string& name)
    {
        for (auto& blank : blanks) {
            if (blank && blank->name == name) {
                blank->setFocus(Qt::TabFocusReason);
                focused = name; // also where the window is not active and focus events wait
                break;
            }
        }
        if (env.host)
            env.host->update();
    }

    void tab(const std::string& name, int step)
    {
        const auto order = names();
        const auto found = std::find(order.begin(), order.end(), name);
        if (found == order.end())
            return;
        const auto count = static_cast<long>(order.size());
        const long at = ((found - order.begin()) + step + count) % count;
        focusBlank(order[static_cast<std::size_t>(at)]);
    }

    void edited(const std::string& name, const QString& value, BlankEdit* from)
    {
        fillValues[name] = value.toStdString();
        problem.reset();
        // A name that stands twice in the phrase is one value.
        for (auto& blank : blanks)
            if (blank && blank != from && blank->name == name)
                blank->setText(value);
        relayout();
    }

    void runFilled()
    {
        if (!filling())
            return;
        spec::WidgetMatch copy = *fillMatch;
        copy.values.clear();
        for (const auto& [name, value] : fillValues)
            if (!isBlank(value))
                copy.values.emplace(name, value);
        if (auto sentence = env.finder.check(copy)) {
            problem = std::move(sentence);
            relayout();
            return;
        }
        stopFilling();
        setText({});
        const WidgetFinder finder = env.finder;
        finder.run(copy); // may replace this card: nothing is touched after it
    }

    void stopFilling()
    {
        if (!fillMatch)
            return;
        fillMatch.reset();
        problem.reset();
        env.finder.setFilling(false);
        for (auto& blank : blanks)
            retire(blank);
        blanks.clear();
        focused.reset();
        updateRows();
        if (field) {
            field->show();
            field->setFocus();
        }
        relayout();
    }

    // ---- layout ----

    double fieldHeight() const { return 9 + lineOf(fieldFont()) + 9; }
    double blankHeight() const { return 3 + lineOf(blankFont()) + 3; }

    double blankWidth(std::size_t index) const
    {
        QString content;
        if (index < blanks.size() && blanks[index]) {
            content = blanks[index]->text();
            if (content.isEmpty())
                content = blanks[index]->shownName;
        }
        // Room for the caret beside the text (and the gap before a name).
        return std::max(44.0, std::ceil(paint::textWidth(content, blankFont())) + 4 + nameGap);
    }

    // Lays the phrase's words and blanks out in lines no wider than the card (a phrase longer
    // than the card wraps at a word instead of running out of the island); returns the height.
    double layoutPhrase(double left, double top, double width)
    {
        pieces.clear();
        const double inner = std::max(width - 24, 1.0);
        phraseLine = std::max(lineOf(fieldFont()), blankHeight());
        double x = 0;
        int line = 0;
        auto place = [&](Piece piece, double w) {
            if (x > 0 && x + w > inner) {
                ++line;
                x = 0;
            }
            piece.rect = QRectF(left + 12 + x, top + 6 + line * phraseLine, std::min(w, inner), phraseLine);
            pieces.push_back(std::move(piece));
            x += w;
        };
        std::size_t blank = 0;
        const QFont font = fieldFont();
        for (const Part& part : *fillMatch->phrase) {
            if (part.kind == Part::Kind::input) {
                place(Piece{{}, blank, {}}, 3 + 8 + blankWidth(blank) + 8 + 3);
                ++blank;
                continue;
            }
            // Words keep the spaces after them.
            const QString whole = qs(part.text);
            qsizetype start = 0;
            while (start < whole.size()) {
                qsizetype end = whole.indexOf(QLatin1Char(' '), start);
                while (end >= 0 && end + 1 < whole.size() && whole.at(end + 1) == QLatin1Char(' '))
                    ++end;
                end = end < 0 ? whole.size() : end + 1;
                const QString word = whole.mid(start, end - start);
                place(Piece{word, std::nullopt, {}}, paint::textWidth(word, font));
                start = end;
            }
        }
        return 6 + (line + 1) * phraseLine + 6;
    }

    double layout(const QRectF& rect)
    {
        frame = rect;
        double y = rect.top();
        if (filling()) {
            const double phrase = layoutPhrase(rect.left(), y, rect.width());
            phraseRect = QRectF(rect.left(), y, rect.width(), phrase);
            y += phrase;
            problemRect = QRectF();
            problemLines.clear();
            if (problem) {
                // Shown whole: the sentence may carry an input's whole description.
                problemLines = layoutLines(*problem, problemFont(), rect.width(), maxProblemLines);
                problemRect = QRectF(rect.left(), y + 8, rect.width(), lineOf(problemFont()) * problemLines.size());
                y = problemRect.bottom();
            }
            hintRect = QRectF(rect.left(), y + 8, rect.width(), lineOf(paint::font(11)));
            return hintRect.bottom() - rect.top();
        }
        fieldRect = QRectF(rect.left(), y, rect.width(), fieldHeight());
        y = fieldRect.bottom();
        if (shownRows > 0) {
            y += 8;
            for (std::size_t i = 0; i < shownRows; ++i) {
                if (i > 0)
                    y += 2;
                const QSizeF size = rows[i]->measure(rect.width(), env);
                rows[i]->place(QRectF(rect.left(), y, rect.width(), size.height()), env);
                y += size.height();
            }
        }
        return y - rect.top();
    }

    // A field scrolled partly or wholly out of its card shows only what is still in it.
    void clip(QWidget& widget) const
    {
        if (!shownArea) {
            widget.clearMask();
            return;
        }
        const QRect geometry = widget.geometry();
        const QRect shown = shownArea->translated(env.hostOrigin).toAlignedRect().intersected(geometry);
        if (shown == geometry)
            widget.clearMask();
        else if (shown.isEmpty())
            widget.setMask(QRegion(-1, -1, 1, 1)); // an empty region would clear the mask
        else
            widget.setMask(QRegion(shown.translated(-geometry.topLeft())));
    }

    void placeWidgets(QPointF origin)
    {
        env.hostOrigin = origin;
        if (field && !filling()) {
            field->setGeometry(fieldRect.adjusted(12, 9, -12, -9).translated(origin).toAlignedRect());
            clip(*field);
        }
        for (const Piece& piece : pieces) {
            if (!piece.blank || *piece.blank >= blanks.size() || !blanks[*piece.blank])
                continue;
            const QRectF box = piece.rect.adjusted(3, 0, -3, 0);
            const double h = blankHeight();
            const QRectF edit(box.left() + 8, box.center().y() - h / 2 + 3, box.width() - 16, h - 6);
            // Centred by a margin: a centred line edit would put the caret in the middle of the
            // name it shows while empty.
            BlankEdit& blank = *blanks[*piece.blank];
            const QString shown = blank.text().isEmpty() ? blank.shownName : blank.text();
            const double room = edit.width() - std::ceil(paint::textWidth(shown, blankFont())) - 4
                - (blank.text().isEmpty() ? nameGap : 0);
            blank.setTextMargins(static_cast<int>(std::max(room / 2, 0.0)), 0, 0, 0);
            blank.setGeometry(edit.translated(origin).toAlignedRect());
            clip(blank);
        }
    }

    QString hint() const
    {
        return names().size() >= 2 ? QStringLiteral("Tab next  ·  Return run  ·  Esc back")
                                   : QStringLiteral("Return run  ·  Esc back");
    }

    void paint(QPainter& painter)
    {
        if (!filling()) {
            paint::fillContinuous(painter, fieldRect, 14, paint::white(0.1));
            for (std::size_t i = 0; i < shownRows; ++i)
                rows[i]->paint(painter, env);
            return;
        }
        paint::fillContinuous(painter, phraseRect, 14, paint::white(0.1));
        const QFont font = fieldFont();
        const double h = blankHeight();
        for (const Piece& piece : pieces) {
            if (piece.blank) {
                const QRectF box = piece.rect.adjusted(3, 0, -3, 0);
                const QRectF background(box.left(), box.center().y() - h / 2, box.width(), h);
                const bool hasKeyboard = *piece.blank < blanks.size() && blanks[*piece.blank]
                    && focused == blanks[*piece.blank]->name;
                paint::fillContinuous(painter, background, 9, paint::white(hasKeyboard ? 0.2 : 0.1));
            } else {
                paint::text(painter, piece.rect, piece.text, font, paint::white(0.85));
            }
        }
        for (qsizetype i = 0; i < problemLines.size(); ++i)
            paint::line(painter, problemRect.topLeft() + QPointF(0, i * lineOf(problemFont())), problemLines[i], problemFont(),
                QColor(255, 159, 10));
        paint::text(painter, hintRect, hint(), paint::font(11), paint::white(0.45));
    }
};

InputFieldItem::InputFieldItem(std::string identity)
    : BlockItem(std::move(identity))
    , m_state(std::make_unique<State>())
{
}

InputFieldItem::~InputFieldItem() = default;

void InputFieldItem::update(const Block& block, const ViewEnv& env)
{
    State& s = *m_state;
    s.input = std::get<Block::Input>(block.payload);
    s.env = env;
    s.makeField();
    if (s.field) {
        const QString placeholder = QString::fromStdString(s.input.placeholder.str());
        s.field->setPlaceholderText(placeholder);
        // A screen reader reads a line edit's name, never its placeholder: without this the
        // field is an unnamed text box. Set only on a change: each setting is announced.
        if (s.field->accessibleName() != placeholder)
            s.field->setAccessibleName(placeholder);
    }
    // The results follow what the finder knows now, as at every evaluation of the card.
    if (!s.filling())
        s.search();
}

QSizeF InputFieldItem::measure(double width, const ViewEnv&)
{
    return {width, m_state->layout(QRectF(0, 0, width, 0))};
}

void InputFieldItem::place(const QRectF& rect, const ViewEnv& env)
{
    m_frame = rect;
    m_state->shownArea = env.shownArea;
    m_state->layout(rect);
    m_state->placeWidgets(env.hostOrigin);
}

void InputFieldItem::followHost(QPointF origin)
{
    m_state->placeWidgets(origin);
}

void InputFieldItem::leave()
{
    m_state->leave();
}

void InputFieldItem::paint(QPainter& painter, const ViewEnv&)
{
    m_state->paint(painter);
}

ViewItem* InputFieldItem::itemAt(QPointF point)
{
    if (isLeaving() || m_state->filling())
        return nullptr;
    for (std::size_t i = 0; i < m_state->shownRows; ++i)
        if (ViewItem* hit = m_state->rows[i]->itemAt(point))
            return hit;
    return nullptr;
}

void InputFieldItem::forEachChild(const std::function<void(ViewItem&)>& visit)
{
    for (std::size_t i = 0; i < m_state->shownRows; ++i)
        visit(*m_state->rows[i]);
}

void InputFieldItem::pickResult(int n)
{
    m_state->pickResult(n);
}

void InputFieldItem::cancelFill()
{
    m_state->stopFilling();
}

QLineEdit* InputFieldItem::searchField() const
{
    return m_state->field;
}

const std::vector<spec::WidgetMatch>& InputFieldItem::matches() const
{
    return m_state->matches;
}

std::vector<SearchRow> InputFieldItem::rows() const
{
    std::vector<SearchRow> rows;
    for (std::size_t i = 0; i < m_state->shownRows; ++i)
        rows.push_back(m_state->rows[i]->row());
    return rows;
}

int InputFieldItem::selected() const
{
    return m_state->text.selected();
}

bool InputFieldItem::isFilling() const
{
    return m_state->filling();
}

std::optional<QString> InputFieldItem::problem() const
{
    return m_state->problem;
}

QStringList InputFieldItem::problemLines() const
{
    return m_state->problemLines;
}

std::vector<std::string> InputFieldItem::blankNames() const
{
    return m_state->names();
}

std::vector<QLineEdit*> InputFieldItem::blanks() const
{
    std::vector<QLineEdit*> out;
    for (const auto& blank : m_state->blanks)
        out.push_back(blank.data());
    return out;
}

std::optional<std::string> InputFieldItem::focusedBlank() const
{
    return m_state->focused;
}

QString InputFieldItem::hintLine() const
{
    return m_state->filling() ? m_state->hint() : QString();
}

} // namespace tessellon::app
