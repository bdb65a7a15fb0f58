// RecycledBlocks<Owner>: per-thread free lists of memory blocks for a class hierarchy whose
// objects are made and released by the dozen (commands, messages), as the memory of their
// class-level operator new and delete.
//
// A released object's block goes to a small per-thread free list of its size class and the
// next object of that class takes it back, instead of a malloc and a free each. Ownership of
// the objects is unchanged: whoever holds one releases it as before. Blocks are kept per
// 16-byte size class up to 256 bytes; a larger object goes to the heap. Each list keeps at
// most kMaxFreeBlocks blocks, so a thread holds at most 16 * 64 blocks per owner class; the
// rest go back to the heap. A block released on another thread than the one that made it
// simply joins that thread's list: every block comes from the global operator new, and the
// lists give theirs back when their thread ends. Under AddressSanitizer the blocks go straight
// back to the heap, so that a use after release is still caught.
//
// Both fast paths are inline: a class's size is a constant where it is made and in its
// deleting destructor, so each reduces to a few loads and stores of a constant-initialised
// thread-local (no guard or wrapper call).
#pragma once

#include <cstddef>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define OSTREL_RECYCLED_BLOCKS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OSTREL_RECYCLED_BLOCKS 0
#endif
#endif
#ifndef OSTREL_RECYCLED_BLOCKS
#define OSTREL_RECYCLED_BLOCKS 1
#endif

namespace ostrel {

template <class Owner>
class RecycledBlocks {
 public:
  static void* allocate(std::size_t size) {
#if OSTREL_RECYCLED_BLOCKS
    const std::size_t index = sizeClass(size);
    if (index < kSizeClasses) {
      Lists& lists = t_lists;
      if (FreeBlock* block = lists.heads[index]) [[likely]] {
        lists.heads[index] = block->next;
        --lists.counts[index];
        return block;
      }
      return ::operator new((index + 1) * kGranule);  // a block of its class's full size
    }
#endif
    return ::operator new(size);
  }

  static void release(void* block, std::size_t size) noexcept {
    if (block == nullptr) return;
#if OSTREL_RECYCLED_BLOCKS
    const std::size_t index = sizeClass(size);
    if (index < kSizeClasses) {
      Lists& lists = t_lists;
      if (lists.armed && lists.counts[index] < kMaxFreeBlocks) [[likely]] {
        push(lists, index, block);
        return;
      }
      if (!lists.armed && !lists.closed) return armAndKeep(index, block);
    }
#else
    (void)size;
#endif
    ::operator delete(block);
  }

 private:
#if OSTREL_RECYCLED_BLOCKS
  static constexpr std::size_t kGranule = 16;
  static constexpr std::size_t kSizeClasses = 16;
  static constexpr int kMaxFreeBlocks = 64;
  struct FreeBlock {
    FreeBlock* next;
  };
  // Trivial and constant-initialised, so that reaching it costs no thread-local guard or
  // wrapper call. armed: the lists are in use (their closer, which gives them back when the
  // thread ends, exists and has not run yet); a thread's first release arms them (out of
  // line), and once they were given back they stay unarmed: blocks go straight to the heap.
  struct Lists {
    FreeBlock* heads[kSizeClasses];
    int counts[kSizeClasses];
    bool armed;
    bool closed;
  };
  // Gives the thread's lists back to the heap when the thread ends. Objects released after
  // that (by later destructors of the ending thread) go straight back to the heap.
  struct Closer {
    ~Closer() {
      Lists& lists = t_lists;
      for (FreeBlock*& head : lists.heads) {
        while (head != nullptr) {
          FreeBlock* next = head->next;
          ::operator delete(head);
          head = next;
        }
      }
      lists.armed = false;
      lists.closed = true;
    }
  };

  // The size class of a block of size bytes (size > 0); kSizeClasses and above when too large
  // for a list.
  static constexpr std::size_t sizeClass(std::size_t size) { return (size - 1) / kGranule; }
  static void push(Lists& lists, std::size_t index, void* block) {
    lists.heads[index] = ::new (block) FreeBlock{lists.heads[index]};
    ++lists.counts[index];
  }
  [[gnu::noinline]] static void armAndKeep(std::size_t index, void* block) {
    static_cast<void>(&t_closer);  // makes the thread's closer, which runs when it ends
    Lists& lists = t_lists;
    lists.armed = true;
    push(lists, index, block);
  }

  static inline thread_local constinit Lists t_lists{};
  static inline thread_local Closer t_closer;
#endif
};

}  // namespace ostrel
