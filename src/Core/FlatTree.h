#pragma once

#include <QHashFunctions>
#include <QList>

#include <utility>
#include <vector>

// Trees whose nodes hold their children by value in a QList member, walked with a stack of their own instead of one
// nested call per level, so that a hostile depth cannot exhaust the stack.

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

// Equal when both trees have the same shape and `sameOwn` holds for each pair of nodes at the same place.
template <class Node, QList<Node> Node::*children, class SameOwn>
bool flatTreesEqual(const Node& first, const Node& second, SameOwn sameOwn)
{
    std::vector<std::pair<const Node*, const Node*>> pending{{&first, &second}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a == b)
            continue;
        const QList<Node>& aChildren = a->*children;
        const QList<Node>& bChildren = b->*children;
        if (aChildren.size() != bChildren.size() || !sameOwn(*a, *b))
            return false;
        if (aChildren.constData() == bChildren.constData())
            continue; // the same shared list
        for (qsizetype i = 0; i < aChildren.size(); ++i)
            pending.emplace_back(&aChildren[i], &bChildren[i]);
    }
    return true;
}

// Post-order: a node's hash takes its own hash (`ownHash(node, seed)`, which should count the children), then each
// child's hash in turn.
template <class Node, QList<Node> Node::*children, class OwnHash>
size_t flatTreeHash(const Node& root, size_t seed, OwnHash ownHash)
{
    struct Frame
    {
        const Node* node;
        size_t hash;
        qsizetype next = 0;
    };
    std::vector<Frame> stack{{&root, ownHash(root, seed)}};
    for (;;) {
        Frame& top = stack.back();
        if (top.next < (top.node->*children).size()) {
            const Node& child = (top.node->*children)[top.next++];
            stack.push_back({&child, ownHash(child, size_t(0))});
            continue;
        }
        const size_t done = top.hash;
        stack.pop_back();
        if (stack.empty())
            return done;
        stack.back().hash = qHashMulti(stack.back().hash, done);
    }
}
