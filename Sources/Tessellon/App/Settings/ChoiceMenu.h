// SPDX-License-Identifier: MIT
#pragma once

#include <QAbstractButton>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>
#include <vector>



namespace tessellon::app {

// The closed menu's pill: the title in 13-pixel medium text and an up-and-down chevron, 12 pixels
// of padding on each side, 28 pixels tall, on the text colour at 7 % (11 % while the pointer is
// over it) in a rounded rectangle of radius 8, which is also where it takes clicks.
class MenuLabel : public QAbstractButton {
    Q_OBJECT

public:
    explicit MenuLabel(QWidget* parent = nullptr);

    bool hovered() const { return m_hover; }
    double fillOpacity() const { return m_hover ? 0.11 : 0.07; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool m_hover = false;
    bool m_keyboardFocus = false; // the ring shows only for focus that came from the keyboard
};

// The drop-down of a setting with a few named values: a MenuLabel showing the current choice and,
// on a click, a menu of every choice with a check mark at the current one. The menu owns no
// setting: it reads the selection through a getter and writes a choice through a setter that the
// page supplies (the owner's own setter, which stores and applies it). ChoiceMenu<Value> holds the
// values; this base holds the titles. Its accessible description is the current choice, so a
// screen reader says what is chosen beside the name the page gives it. Main thread only.
class ChoiceMenuBase : public MenuLabel {
    Q_OBJECT

public:
    struct Item {
        QString title;
        bool checked = false;
    };

    // Reads the selection again and redraws the pill; pages call it when the owner changed.
    void refresh();
    // The menu as it shows when opened now: its items and whether a divider follows the first.
    virtual std::vector<Item> items() const = 0;
    virtual bool dividerAfterFirst() const = 0;
    // Writes the value of the item at `index` through the setter.
    virtual void choose(int index) = 0;
    // The pill's text: the first option equal to the selection, else the first option, else empty.
    QString title() const;
    // Opens the menu below the pill (a click does the same); the open menu, or null.
    QMenu* openMenu();
    QMenu* shownMenu() const { return m_menu && m_menu->isVisible() ? m_menu.data() : nullptr; }

protected:
    explicit ChoiceMenuBase(QWidget* parent = nullptr);

private:
    QPointer<QMenu> m_menu;
};

template <typename Value>
class ChoiceMenu final : public ChoiceMenuBase {
public:
    struct Option {
        QString title;
        Value value;
    };

    ChoiceMenu(std::function<Value()> selection, std::function<void(const Value&)> choose, std::vector<Option> options,
               bool dividerAfterFirst, QWidget* parent = nullptr)
        : ChoiceMenuBase(parent)
        , m_selection(std::move(selection))
        , m_choose(std::move(choose))
        , m_options(std::move(options))
        , m_divider(dividerAfterFirst)
    {
        refresh();
    }

    void setOptions(std::vector<Option> options)
    {
        m_options = std::move(options);
        refresh();
    }
    const std::vector<Option>& options() const { return m_options; }

    std::vector<Item> items() const override
    {
        const Value current = m_selection();
        std::vector<Item> result;
        for (const Option& option : m_options)
            result.push_back({option.title, option.value == current});
        return result;
    }
    bool dividerAfterFirst() const override { return m_divider && m_options.size() >= 2; }
    void choose(int index) override
    {
        if (index >= 0 && std::size_t(index) < m_options.size())
            m_choose(m_options[std::size_t(index)].value);
    }

private:
    std::function<Value()> m_selection;
    std::function<void(const Value&)> m_choose;
    std::vector<Option> m_options;
    bool m_divider;
};

} // namespace tessellon::app
