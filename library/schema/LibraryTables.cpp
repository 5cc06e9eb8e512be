#include "library/schema/LibraryTables.h"

DbTableSoundbank::~DbTableSoundbank() = default;

DbTableSoundbankFolder::~DbTableSoundbankFolder() = default;

DbTableSampleAncestor::~DbTableSampleAncestor() = default;

DbTableSample::~DbTableSample() = default;

DbTableSampleTag::~DbTableSampleTag() = default;

DbTableUserbankFolder::~DbTableUserbankFolder() = default;

DbTableUserbank::~DbTableUserbank() = default;

DbTableUserbankSample::~DbTableUserbankSample() = default;

DbTableVivaroPool::~DbTableVivaroPool() = default;

DbTableVivaroPoolSoundbank::~DbTableVivaroPoolSoundbank() = default;
