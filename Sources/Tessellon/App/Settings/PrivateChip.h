// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

#include <functional>

class QAbstractButton;
class QFontMetrics;
class QLabel;
class QLineEdit;

namespace tessellon::app {

class TessButton;

// One entry of a privacy list: an icon, the whole name (on as many lines as it needs when it does
// not fit on one), and a remove button
// that shows only while the pointer is over the chip, with `help` ("%1" standing for the name) as
// its tooltip and accessible name. Knows nothing of
// the list it shows: `remove` does the removing. Main thread only.
class PrivateChip : public QWidget {
    Q_OBJECT

public:
    PrivateChip(const QString& name, const QString& help, QWidget* icon, std::function<void()> remove,
                QWidget* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    bool hovered() const { return m_hover; }
    QAbstractButton* removeButton() const { return m_remove; }
    QSize minimumSizeHint() const override;
    // The name in `width`: on one line, else on as many as it needs, broken only after a dot, dash,
    // underscore or space (between the parts of an id or a site); a part wider than a line on its
    // own breaks between its words (before a capital that follows a small letter), and a word
    // wider than a line where the line ends. Nothing is left out.
    static QString wrappedName(const QString& name, const QFontMetrics& metrics, int width);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setHover(bool on);
    void wrap();

    QString m_name;
    QString m_help; // "%1" stands for the name
    QLabel* m_label;
    QAbstractButton* m_remove;
    bool m_hover = false;
};

// The small form in which a site is typed: "Which site?", the field, the refusal line while the
// text is refused, and "Add Site". `add` answers whether the text was taken (added or already
// listed); a taken one calls `dismiss`, a refused one shows the refusal until the next edit.
class AddSite : public QWidget {
    Q_OBJECT

public:
    AddSite(std::function<bool(const QString& text)> add, std::function<void()> dismiss, QWidget* parent = nullptr);

    void submit();
    QLineEdit* field() const { return m_field; }
    bool showsRefusal() const;
    TessButton* addButton() const { return m_button; }

private:
    std::function<bool(const QString&)> m_adds;
    std::function<void()> m_dismiss;
    QLineEdit* m_field;
    QLabel* m_refusal;
    TessButton* m_button;
};

} // namespace tessellon::app
