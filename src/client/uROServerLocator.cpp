#include "client/uROServerLocator.h"

#include <stdexcept>

#include "platform/StringUtils.h"

namespace relay {

void TROServerLocator::SetPort(int value) {
  if (value >= 0) fPort = value;
}

void TROServerLocator::SetHost(const std::string& value) { fHost = Trim(value); }

void TROServerLocator::SetHTTPDispatcher(const std::string& value) { fHTTPDispatcher = Trim(value); }

void TROServerLocator::SetEnabled(bool value) {
  if (fEnabled == value) return;
  fEnabled = value;
  if (OnEnabledChanged) OnEnabledChanged(*this);
}

void TROServerLocator::Assign(const TROServerLocator& source) {
  Name = source.Name;
  fHost = source.fHost;
  fPort = source.fPort;
  fHTTPDispatcher = source.fHTTPDispatcher;
  SetEnabled(source.fEnabled);
  DisableOnFailure = source.DisableOnFailure;
  LoadBalancingServer = source.LoadBalancingServer;
  ProbingOptions = source.ProbingOptions;
}

TROServerLocatorCollection& TROServerLocatorCollection::operator=(const TROServerLocatorCollection& other) {
  if (this != &other) Assign(other);
  return *this;
}

TROServerLocator& TROServerLocatorCollection::Add() { return *fItems.emplace_back(std::make_unique<TROServerLocator>()); }

TROServerLocator& TROServerLocatorCollection::Insert(int index) {
  if (index < 0 || index > Count()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return **fItems.insert(fItems.begin() + index, std::make_unique<TROServerLocator>());
}

int TROServerLocatorCollection::IndexOf(const TROServerLocator* locator) const noexcept {
  for (int i = 0; i < Count(); ++i)
    if (fItems[static_cast<std::size_t>(i)].get() == locator) return i;
  return -1;
}

void TROServerLocatorCollection::Assign(const TROServerLocatorCollection& source) {
  std::vector<std::unique_ptr<TROServerLocator>> copies;
  for (const auto& item : source.fItems) {
    copies.push_back(std::make_unique<TROServerLocator>());
    copies.back()->Assign(*item);
  }
  fItems = std::move(copies);
}

void TROServerLocatorCollection::EnableAll() {
  for (auto& item : fItems) item->SetEnabled(true);
}

void TROServerLocatorCollection::DisableAll() {
  for (auto& item : fItems) item->SetEnabled(false);
}

bool TROServerLocatorCollection::GetNextLocator(TROServerLocator*& aLocator, int& CurrentIndex, int& InitialIndex,
                                                bool ForLoadBalancing) const {
  aLocator = nullptr;
  if (fItems.empty()) return false;
  const int last = Count() - 1;
  int i = CurrentIndex < -1 ? -1 : CurrentIndex;
  // Each index once at most: an InitialIndex outside the list would otherwise never be met.
  for (int step = 0; step <= last; ++step) {
    i = i < last ? i + 1 : 0;
    if (i == InitialIndex) return false;
    TROServerLocator& candidate = *fItems[static_cast<std::size_t>(i)];
    if (candidate.Enabled() && (!ForLoadBalancing || candidate.LoadBalancingServer)) {
      aLocator = &candidate;
      CurrentIndex = i;
      return true;
    }
    if (InitialIndex == -1) InitialIndex = 0;
  }
  return false;
}

}  // namespace relay
