#pragma once

#include <QObject>
#include <QString>

// Ends the run with a message that names what was looked for under `root` and lists what `root`
// holds of that type instead, and which types carry the name: findWidget's way of failing.
[[noreturn]] void failWidgetLookup(const QObject *root, const QMetaObject &type, const QString &name);

// The child of `root`, at any depth, of type T with that object name (of type T alone when the name
// is empty), as findChild finds it. A missing one ends the test run at once with failWidgetLookup's
// message: every step after it would work on nothing, and a null pointer would only crash later
// without saying why. For a widget that may rightly be absent, or that a test waits for, use
// findChild itself.
template <typename T> T *findWidget(const QObject *root, const QString &name = {})
{
    if (root != nullptr) {
        if (T *found = root->findChild<T *>(name))
            return found;
    }
    failWidgetLookup(root, T::staticMetaObject, name);
}
