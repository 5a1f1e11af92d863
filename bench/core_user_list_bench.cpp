// The user list model on the GUI thread: a large room's full list arriving
// at sign-in, and the small change records that follow while users come
// and go. The tree behind the model is a linked list that costs O(1) per
// call, so the figures are the model's own.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "console/core/net_messages.h"
#include "console/core/user_list_model.h"

namespace {

class ListTree final : public user_list::ITreeSink {
 public:
  user_list::TreeHandle Insert(const user_list::TreeItem&, user_list::TreeHandle after) override {
    const user_list::TreeHandle h = ++next_;
    above_[h] = after;
    return h;
  }
  void Delete(user_list::TreeHandle item) override { above_.erase(item); }
  user_list::TreeHandle Above(user_list::TreeHandle item) const override {
    auto it = above_.find(item);
    return it == above_.end() ? 0 : it->second;
  }
  void Repaint(user_list::TreeHandle) override {}
  user_list::TreeHandle Selected() const override { return 0; }
  void Select(user_list::TreeHandle) override {}

 private:
  std::unordered_map<user_list::TreeHandle, user_list::TreeHandle> above_;
  user_list::TreeHandle next_ = 0;
};

control::user_entry User(int i) {
  control::user_entry e;
  e.nickname = "user-" + std::to_string(i * 7919 % 1000003);
  e.field3 = static_cast<std::uint32_t>(i) & 0x1FFF;
  e.field4 = static_cast<std::uint32_t>(i);
  return e;
}

void BM_FullList(benchmark::State& state) {
  Messages::FromNet::UserList list(1);
  list.full = true;
  for (int i = 0; i < state.range(0); ++i) list.users.push_back(User(i));
  for (auto _ : state) {
    ListTree tree;
    user_list::UserListModel model(tree);
    model.Apply(list);
    benchmark::DoNotOptimize(model.size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FullList)->Arg(1000)->Arg(50000)->Unit(benchmark::kMillisecond);

// 20 joins and 20 leaves against a room of state.range(0) users.
void BM_Churn(benchmark::State& state) {
  const int users = static_cast<int>(state.range(0));
  Messages::FromNet::UserList full(1);
  full.full = true;
  for (int i = 0; i < users; ++i) full.users.push_back(User(i));
  ListTree tree;
  user_list::UserListModel model(tree);
  model.Apply(full);
  int next = users;
  for (auto _ : state) {
    Messages::FromNet::UserList change(1);
    for (int i = 0; i < 20; ++i) {
      change.users.push_back(User(next + i));
      change.removed.push_back(User(next + i - users).nickname);
    }
    next += 20;
    model.Apply(change);
  }
  state.SetItemsProcessed(state.iterations() * 40);
}
BENCHMARK(BM_Churn)->Arg(50000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
