#pragma once
// The pixel-template library's thread objects and their environment.

#include <cstddef>
#include <cstdint>

class Lirra_NwThread {
  public:
    virtual ~Lirra_NwThread() = default;
};

class Lirra_Environ {
  public:
    // One pass of a filter, run in slices; each slice works on its own share and scratch.
    class Thread : public Lirra_NwThread {
      public:
        virtual void run(std::size_t index, std::size_t count, std::size_t token) = 0;
    };

    Lirra_Environ(); // takes this processor's feature mask
    explicit Lirra_Environ(uint32_t features) : features_(features) {}

    uint32_t features() const { return features_; }

    // Runs t in sliceCount() slices through a fresh job runner; the runner's failure rules
    // apply (a single slice lets everything through unchanged).
    static void runThread(Thread& t);

    // The process-wide slice count of thread objects; 1 unless changed (0: one per processor).
    static std::size_t sliceCount();
    static void setSliceCount(std::size_t n);

  private:
    uint32_t features_;
};
