// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Icons/IconColors.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace tessellon::app {

class SymbolCatalog;

// The icon picker's working state: the chosen symbol and gradient, the search text and the
// symbols shown for it. It lives as long as the picker, across openings of its popover. Every
// change is stored before its signal goes out. Main thread only.
class IconDraft : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY symbolChanged)
    Q_PROPERTY(QString colorName READ colorName WRITE setColorName NOTIFY colorNameChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QStringList results READ results NOTIFY resultsChanged)

public:
    explicit IconDraft(const SymbolCatalog& catalogue, QObject* parent = nullptr);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QString colorName() const { return m_colorName; }
    void setColorName(const QString& name);
    QString query() const { return m_query; }
    // A different text searches the catalogue at once; the same text again does nothing.
    void setQuery(const QString& query);
    QStringList results() const { return m_results; }

    // The gradient named `colorName`, else the first one.
    const IconGradient& color(Appearance appearance = Appearance::light) const;
    // The file name the chosen symbol icon is stored under.
    std::string fileName() const;

    // Prepares an opening of the picker for the widget's current icon: clears the search, and
    // when the icon is a symbol icon whose gradient and symbol exist, chooses them.
    void start(const std::optional<std::string>& icon);

signals:
    void symbolChanged();
    void colorNameChanged();
    void queryChanged();
    void resultsChanged();

private:
    const SymbolCatalog& m_catalogue;
    QString m_symbol;
    QString m_colorName;
    QString m_query;
    QStringList m_results;
};

} // namespace tessellon::app
