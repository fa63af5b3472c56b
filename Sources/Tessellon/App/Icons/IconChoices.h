// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Icons/IconColors.h"

#include <QFrame>

class QAbstractButton;
class QLabel;
class QListView;

namespace tessellon::app {

class IconDraft;
class SymbolSearchField;
class TessButton;

// The icon picker's popover: the tile as it will look, the symbol search and the gradient
// swatches, the grid of symbols found, and the buttons "Choose Image…", "Remove" and "Use Icon"
// (also the Return key). It shows the draft and changes only the draft; the picker acts on the
// buttons. A click outside closes it. Main thread only.
class IconChoices : public QFrame {
    Q_OBJECT

public:
    static constexpr int columns = 12;
    static constexpr int cell = 32;
    static constexpr int gap = 4;

    explicit IconChoices(IconDraft& draft, QWidget* parent = nullptr);

    // Opens below `anchor` (a widget of the picker), centred on it and kept on its screen.
    void popUp(const QWidget& anchor);

    void setRemovable(bool removable);
    Appearance appearance() const;

    SymbolSearchField* searchField() const { return m_search; }
    QListView* grid() const { return m_grid; }
    QLabel* emptyNote() const { return m_empty; }
    QAbstractButton* swatch(const QString& colorName) const;
    QWidget* preview() const { return m_preview; }
    QAbstractButton* chooseImageButton() const;
    QAbstractButton* removeButton() const;
    QAbstractButton* useButton() const;

signals:
    void chooseImage();
    void remove();
    void use();
    void closed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showResults();
    void showColor();
    void dimEmptyNote();
    void styleScrollBar();

    IconDraft& m_draft;
    QWidget* m_preview;
    SymbolSearchField* m_search;
    QWidget* m_swatches;
    QListView* m_grid;
    QLabel* m_empty;
    TessButton* m_chooseImage;
    TessButton* m_remove;
    TessButton* m_use;
};

} // namespace tessellon::app
