#pragma once

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace ovix {

// Objects held weakly, in insertion order: the stores reach the live views
// that apply their values through one of these without keeping them alive.
// `T` is an interface implemented by QObjects.
template <class T>
class WeakList
{
public:
    // False when the very object is already listed.
    bool insert(T *object)
    {
        auto *qobject = dynamic_cast<QObject *>(object);
        if (!qobject)
            return false;
        for (T *alive : live()) {
            if (alive == object)
                return false;
        }
        m_entries.emplace_back(qobject);
        return true;
    }

    // The objects still alive, in order; dead entries are dropped.
    std::vector<T *> live()
    {
        std::erase_if(m_entries, [](const QPointer<QObject> &entry) { return entry.isNull(); });
        std::vector<T *> objects;
        objects.reserve(m_entries.size());
        for (const QPointer<QObject> &entry : m_entries) {
            if (T *object = dynamic_cast<T *>(entry.data()))
                objects.push_back(object);
        }
        return objects;
    }

    std::size_t entryCount() const { return m_entries.size(); }

private:
    std::vector<QPointer<QObject>> m_entries;
};

} // namespace ovix
