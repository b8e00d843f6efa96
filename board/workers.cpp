// The board's workers: each claims a queued run, replays it with the runner and records what
// the replay said; a fault of the board's own puts the run back to be tried again.
#include "board/server.h"

#include <cstdio>
#include <random>
#include <unistd.h>

namespace board {
namespace {

std::string workerName() {
    std::random_device device;
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    return std::string(host) + ":" + std::to_string(getpid()) + ":" + std::to_string(device());
}

} // namespace

void Server::run() {
    for (std::size_t i = 0; store_ != nullptr && i < settings_.workers; ++i) {
        workerNames_.push_back(workerName());
    }
    for (const std::string &name : workerNames_) {
        workers_.emplace_back([this, name] { work(name); });
    }
    http_->run();
}

void Server::stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    // A server whose bind failed has no listener to stop.
    if (http_) {
        http_->stop();
    }
    wake_.notify_all();
    for (std::thread &worker : workers_) {
        worker.join();
    }
    // A job this server was replaying when it stopped is left to the next at once.
    for (const std::string &name : workerNames_) {
        try {
            store_->release(name);
        } catch (const std::exception &) {
        }
    }
}

void Server::work(const std::string &worker) {
    while (!stopping_) {
        std::optional<Job> job;
        try {
            job = store_->claim(worker, settings_.leaseMs);
            if (job) {
                verify(*job, worker);
            }
        } catch (const std::exception &error) {
            // The database failed (a full disk, a lost connection): the run stays queued, put
            // back to wait if the database takes that, else left to its lease.
            std::fprintf(stderr, "bubblefish-board: %s\n", error.what());
            if (job) {
                try {
                    store_->retry(*job, worker);
                } catch (const std::exception &) {
                }
            }
            job.reset();
        }
        // Once a minute, by whichever worker is first to see it due: refused runs past their
        // time are forgotten.
        if (std::int64_t last = lastSweepMs_;
            nowMs() - last >= 60000 && lastSweepMs_.compare_exchange_strong(last, nowMs())) {
            try {
                store_->forgetRefused(settings_.keepRefusedDays);
            } catch (const std::exception &error) {
                std::fprintf(stderr, "bubblefish-board: %s\n", error.what());
            }
        }
        if (!job) {
            std::unique_lock lock(wakeMutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(250));
        }
    }
}

void Server::verify(const Job &job, const std::string &worker) {
    Ending ending;
    std::string why;
    const auto renew = [&] { store_->renew(job.id, worker, settings_.leaseMs); };
    const auto category = store_->category(job.category);
    switch (replay(settings_.runner, job.keys, job.frames, settings_.limits, renew, ending, why)) {
    case Replayed::Ended:
        break;
    case Replayed::Refused:
        store_->refused(job, worker, why);
        return;
    case Replayed::Fault:
        // Not the keys' doing: the run stays queued, and is tried again after a while.
        std::fprintf(stderr, "bubblefish-board: run %s: %s; it is tried again\n", job.id.c_str(),
                     why.c_str());
        store_->retry(job, worker);
        return;
    case Replayed::Crashed:
        std::fprintf(stderr, "bubblefish-board: run %s: %s; it is held (bubblefish-board --held)\n",
                     job.id.c_str(), why.c_str());
        store_->hold(job, worker, why);
        return;
    }
    if (!category || ending.end != category->endsOn) {
        store_->refused(job, worker, notAWin(ending, category ? category->mostFrames : 0));
        return;
    }
    std::string refusal;
    store_->verified(job, worker, ending, refusal);
    // This server's own ranking: its kept top pages are read again at the next request.
    std::lock_guard lock(topMutex_);
    top_.clear();
}

} // namespace board
