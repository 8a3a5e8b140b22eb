#pragma once
// The order in which a run deletes its candidates. The log keeps the order
// of collection; the deletions follow the tree of the candidates' folders
// depth first, so each folder is reached once and from its parent's handle,
// and where a folder holds many candidates or many folders with candidates
// those are taken in inode order. ext4 then writes its inode table, bitmaps
// and folder blocks in order, as find's traversal of large folders does,
// instead of in the listing's hash order (1.6 times the journal blocks on a
// tree of many small folders).
#include <vector>

#include "service/candidate_list.h"

// Above this many candidates in one folder, or folders with candidates
// below one folder, these are taken in inode order. Below it they span few
// inode table blocks and keep the order of collection, each logged at once.
constexpr int kInodeOrderAbove = 1000;

// Every index of `list` once. Equal to collection order where no folder
// passes kInodeOrderAbove.
std::vector<int> DeletionOrder(const TCandidateList& list);
