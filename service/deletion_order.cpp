#include "service/deletion_order.h"

#include <algorithm>
#include <cstddef>

namespace {

// A folder that holds candidates or lies above one. Its children are linked
// in the order their first candidates were collected.
struct TNode {
  int dir;
  int firstChild = -1;
  int lastChild = -1;
  int nextSibling = -1;
  int ownFirst = 0;  // its own candidates: own[ownFirst, ownFirst + ownCount)
  int ownCount = 0;
};

}  // namespace

std::vector<int> DeletionOrder(const TCandidateList& list) {
  const platform::TDirTree& tree = list.Dirs();
  const int count = list.Count();
  std::vector<int> nodeOf(tree.Count(), -1);
  std::vector<TNode> nodes;
  std::vector<int> tops;  // nodes without a parent (the roots), in order
  std::vector<int> candidateNode(count);
  std::vector<int> chain;
  for (int c = 0; c < count; ++c) {
    const int dir = list.Dir(c);
    if (nodeOf[dir] < 0) {
      // A new folder, and those above it not met yet, hung below the nearest
      // one that was.
      chain.clear();
      int at = dir;
      for (; at != platform::TDirTree::kNone && nodeOf[at] < 0; at = tree.Parent(at))
        chain.push_back(at);
      int parent = at == platform::TDirTree::kNone ? -1 : nodeOf[at];
      for (size_t k = chain.size(); k-- > 0;) {
        const int node = static_cast<int>(nodes.size());
        nodes.push_back({chain[k]});
        nodeOf[chain[k]] = node;
        if (parent < 0) {
          tops.push_back(node);
        } else {
          TNode& above = nodes[parent];
          (above.lastChild < 0 ? above.firstChild : nodes[above.lastChild].nextSibling) = node;
          above.lastChild = node;
        }
        parent = node;
      }
    }
    candidateNode[c] = nodeOf[dir];
    ++nodes[nodeOf[dir]].ownCount;
  }
  // Each folder's own candidates side by side, in collection order.
  int offset = 0;
  for (TNode& node : nodes) {
    node.ownFirst = offset;
    offset += node.ownCount;
    node.ownCount = 0;
  }
  std::vector<int> own(count);
  for (int c = 0; c < count; ++c) {
    TNode& node = nodes[candidateNode[c]];
    own[node.ownFirst + node.ownCount++] = c;
  }
  candidateNode = {};

  // Depth first: a folder's own candidates, then its folders one after the other.
  std::vector<int> order;
  order.reserve(count);
  std::vector<int> stack(tops.rbegin(), tops.rend());
  std::vector<int> children;
  while (!stack.empty()) {
    const TNode& node = nodes[stack.back()];
    stack.pop_back();
    const size_t from = order.size();
    order.insert(order.end(), own.begin() + node.ownFirst,
                 own.begin() + node.ownFirst + node.ownCount);
    if (node.ownCount > kInodeOrderAbove)
      std::stable_sort(order.begin() + from, order.end(),
                       [&list](int a, int b) { return list.Inode(a) < list.Inode(b); });
    children.clear();
    for (int child = node.firstChild; child >= 0; child = nodes[child].nextSibling)
      children.push_back(child);
    if (static_cast<int>(children.size()) > kInodeOrderAbove)
      std::stable_sort(children.begin(), children.end(), [&](int a, int b) {
        return tree.Inode(nodes[a].dir) < tree.Inode(nodes[b].dir);
      });
    stack.insert(stack.end(), children.rbegin(), children.rend());
  }
  return order;
}
