#pragma once

#include <QList>

#include <utility>
#include <vector>

// Takes apart a tree whose nodes hold their children by value in a QList member, level by level instead of by one
// nested destructor call per level, so that a hostile depth cannot exhaust the stack. Call it from the node's
// destructor with that member.
template <class Node, QList<Node> Node::*children> void tearDownFlat(QList<Node>& list)
{
    if (list.isEmpty())
        return;
    std::vector<QList<Node>> pending;
    pending.push_back(std::move(list));
    while (!pending.empty()) {
        QList<Node> level = std::move(pending.back());
        pending.pop_back();
        if (!level.isDetached())
            continue; // shared: dropping this reference destroys nothing
        for (Node& node : level) {
            if (!(node.*children).isEmpty())
                pending.push_back(std::move(node.*children));
        }
    }
}
