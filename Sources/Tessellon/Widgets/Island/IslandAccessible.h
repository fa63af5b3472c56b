// SPDX-License-Identifier: MIT
#pragma once

class QAccessibleInterface;
class QObject;
class QString;

namespace tessellon::app {

// The island to a screen reader. The island is painted, not made of widgets: its view's
// accessible interface lists the painted parts (texts, buttons with a press action, key hints)
// together with its child widgets (the text fields), top to bottom, each with its name, role and
// place on screen. Installed once as an accessibility factory; main thread only, as Qt asks.
QAccessibleInterface* islandAccessibleFactory(const QString& className, QObject* object);

} // namespace tessellon::app
