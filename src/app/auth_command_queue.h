#pragma once
// The login lines held while no backend child runs: at most one line per login step (the
// catalog's Login commands), the newest of each, in the order in which those
// newest lines arrived. They are replayed to the next backend that starts.
#include <QString>
#include <QStringList>

class AuthCommandQueue {
public:
    // Drops any held line with the same word and appends line at the end.
    void hold(const QString &line);
    // All held lines, oldest first; the queue is empty afterwards.
    QStringList takeAll();
    // Lines taken out that no backend read (it stopped before its input) go back in front, in
    // their order, each unless a newer line of its word is held by now.
    void restore(const QStringList &lines);
    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }
    int size() const { return m_lines.size(); }

private:
    QStringList m_lines;
};
