// SPDX-License-Identifier: MIT
#include "Tessellon/Widgets/Island/IslandAccessible.h"

#include "Tessellon/Widgets/Island/IslandView.h"

#include <QAccessibleWidget>
#include <QPointer>
#include <QWindow>

#include <algorithm>
#include <map>
#include <optional>

namespace tessellon::app {

namespace {

const AccessiblePart* findPart(IslandView* view, const std::string& key)
{
    return view ? view->accessiblePart(key) : nullptr;
}

// One painted part, known by its key: it reads what the island shows under that key now, and
// goes invalid once the island no longer shows it.
class PartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    PartAccessible(IslandView* view, std::string key)
        : m_view(view)
        , m_key(std::move(key))
    {
    }

    bool isValid() const override { return findPart(m_view, m_key) != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_view ? QAccessible::queryAccessibleInterface(m_view) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text kind) const override
    {
        const AccessiblePart* part = findPart(m_view, m_key);
        if (!part)
            return {};
        switch (kind) {
        case QAccessible::Name:
            return part->name;
        case QAccessible::Description:
            return part->description;
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        const AccessiblePart* part = findPart(m_view, m_key);
        if (!part)
            return {};
        return QRect(m_view->mapToGlobal(part->rect.topLeft().toPoint()), part->rect.size().toSize());
    }
    QAccessible::Role role() const override
    {
        const AccessiblePart* part = findPart(m_view, m_key);
        return part && part->kind == AccessiblePart::Kind::button ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid() || !m_view->isVisible())
            state.invisible = true;
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        return role() == QAccessible::Button ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && m_view)
            m_view->pressPart(m_key);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<IslandView> m_view;
    std::string m_key;
};

// The view: its parts and its field widgets, ordered as they stand from top to bottom.
class IslandViewAccessible final : public QAccessibleWidget {
public:
    explicit IslandViewAccessible(IslandView* view)
        : QAccessibleWidget(view, QAccessible::Pane, QStringLiteral("Island"))
    {
    }
    ~IslandViewAccessible() override
    {
        for (const auto& [key, id] : m_parts)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return static_cast<int>(children().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const auto list = children();
        return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<std::size_t>(index)] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto list = children();
        const auto it = std::find(list.begin(), list.end(), child);
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (QAccessibleInterface* child : children())
            if (child->rect().contains(x, y))
                return child;
        return nullptr;
    }

private:
    IslandView* view() const { return static_cast<IslandView*>(widget()); }

    // Ordered again only when the island's parts were made anew; held by id, so that a field
    // gone meanwhile (its interface with it) is left out.
    std::vector<QAccessibleInterface*> children() const
    {
        view()->accessibleParts();
        if (!m_children || m_generation != view()->accessibleGeneration()) {
            m_generation = view()->accessibleGeneration();
            m_children = collect();
        }
        std::vector<QAccessibleInterface*> list;
        list.reserve(m_children->size());
        for (const QAccessible::Id id : *m_children)
            if (QAccessibleInterface* interface = QAccessible::accessibleInterface(id))
                list.push_back(interface);
        return list;
    }

    std::vector<QAccessible::Id> collect() const
    {
        struct Entry {
            QRect rect;
            QAccessibleInterface* interface;
        };
        std::vector<Entry> entries;
        std::map<std::string, QAccessible::Id> kept;
        for (const AccessiblePart& part : view()->accessibleParts()) {
            if (kept.count(part.key))
                continue;
            QAccessible::Id id = 0;
            if (const auto it = m_parts.find(part.key); it != m_parts.end())
                id = it->second;
            else
                id = QAccessible::registerAccessibleInterface(new PartAccessible(view(), part.key));
            kept[part.key] = id;
            entries.push_back({part.rect.toAlignedRect(), QAccessible::accessibleInterface(id)});
        }
        // Parts the island no longer shows go.
        for (const auto& [key, id] : m_parts)
            if (!kept.count(key))
                QAccessible::deleteAccessibleInterface(id);
        m_parts = std::move(kept);
        for (QWidget* field : view()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (field->isVisible())
                if (QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(field))
                    entries.push_back({field->geometry(), interface});
        std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return a.rect.top() != b.rect.top() ? a.rect.top() < b.rect.top() : a.rect.left() < b.rect.left();
        });
        std::vector<QAccessible::Id> list;
        for (const Entry& entry : entries)
            list.push_back(QAccessible::uniqueId(entry.interface));
        return list;
    }

    mutable std::map<std::string, QAccessible::Id> m_parts;
    mutable std::optional<std::vector<QAccessible::Id>> m_children;
    mutable quint64 m_generation = 0;
};

} // namespace

QAccessibleInterface* islandAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String(IslandView::staticMetaObject.className()) && object && object->isWidgetType())
        if (auto* view = qobject_cast<IslandView*>(object))
            return new IslandViewAccessible(view);
    return nullptr;
}

} // namespace tessellon::app
