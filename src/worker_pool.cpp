/*
 * Runs tasks on an asio thread pool behind Impl. The pool is sized once at construction, spawn
 * posts each task, and destruction joins the pool after the queued tasks finish.
 */
#include "worker_pool.hpp"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <thread>

namespace orvalia {

struct WorkerPool::Impl {
  explicit Impl(unsigned threads) : pool(threads) {}
  asio::thread_pool pool;
};

// hardware_concurrency may report 0; std::max still gives two threads.
WorkerPool::WorkerPool(unsigned threads)
    : m_impl(std::make_unique<Impl>(threads ? threads : std::max(2u, std::thread::hardware_concurrency()))) {}

WorkerPool::~WorkerPool() { m_impl->pool.join(); }

void WorkerPool::spawn(std::function<void()> task) { asio::post(m_impl->pool, std::move(task)); }

}  // namespace orvalia
