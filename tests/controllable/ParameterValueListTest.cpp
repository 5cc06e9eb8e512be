/*
 * Checks the value list and the choices that a parameter carries beside its single value. The
 * tests build parameters from a type of their own, fill the lists through the add calls and read
 * the items back by index. They cover clamping to the parameter's range, the status codes for bad
 * indexes, and whether assigning a list or copying a parameter leaves two independent sets of
 * values. Status 0 means the call was accepted, which includes values that had to be clamped.
 */
#include "controllable/api/ValueRole.h"
#include "controllable/lib/ParameterTypeFloat.h"
#include "controllable/lib/ParameterTypeInt.h"
#include "tests/controllable/ParameterTestSupport.h"

#include <gtest/gtest.h>

using namespace tvnControllableLib;
using sonivo::test::makeParameter;
using sonivo::test::RecordingListener;

TEST (ParameterValueList, NewItemsAreClampedAndCarryTheListsRole)
{
    const ParameterTypeFloat::Ptr type (new ParameterTypeFloat());
    auto parameter = makeParameter (*type, "p");
    // The range and default must be in place before the adds, as the items are expected to come
    // out already limited: 25 becomes 10 and -1 becomes 0.
    parameter->getMinimum()->setAsDouble (0.0);
    parameter->getMaximum()->setAsDouble (10.0);
    parameter->getDefaultValue()->setAsDouble (3.0);

    auto* list = parameter->getValueList();
    EXPECT_EQ (list->addDouble (25.0), 0);
    EXPECT_EQ (list->addDouble (-1.0), 0);
    list->addNew();
    ASSERT_EQ (list->size(), 3);
    EXPECT_EQ (list->getItem (0)->getAsDouble(), 10.0);
    EXPECT_EQ (list->getItem (1)->getAsDouble(), 0.0);
    EXPECT_EQ (list->getItem (2)->getAsDouble(), 3.0); // a new item holds the default
    EXPECT_EQ (list->getItem (2)->getRole(), tvnControllableAPI::ValueRole::valueList);
    EXPECT_EQ (parameter->getChoices()->getRole(), tvnControllableAPI::ValueRole::choices);
}

TEST (ParameterValueList, IndexesOutsideTheListGiveStatusOneOrNothing)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto parameter = makeParameter (*type, "p");
    auto* list = parameter->getValueList();
    for (int i : { 1, 2, 3 })
        list->addInt (i);

    // The valid indexes are 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ (list->getItem (3), nullptr);
    EXPECT_EQ (list->getItem (-1), nullptr);
    EXPECT_EQ (list->setItem (3, *parameter->getValue()), 1);
    EXPECT_EQ (list->remove (3), 1);
    // The two ends differ: an index past the end reports 1, while a negative one reports 0 yet
    // still removes nothing, as the unchanged size shows.
    EXPECT_EQ (list->remove (-1), 0);
    EXPECT_EQ (list->size(), 3);

    auto other = makeParameter (*type, "q");
    // Another parameter's value is not an item of this list, so it is refused with 1. Removing the
    // list's own middle item turns 1, 2, 3 into 1, 3.
    EXPECT_EQ (list->removeValue (other->getValue()), 1);
    EXPECT_EQ (list->removeValue (list->getItem (1).get()), 0);
    ASSERT_EQ (list->size(), 2);
    EXPECT_EQ (list->getItem (1)->getAsInt(), 3);

    other->getValue()->setAsInt (9);
    EXPECT_EQ (list->setItem (0, *other->getValue()), 0);
    EXPECT_EQ (list->getItem (0)->getAsInt(), 9);
    EXPECT_EQ (list->remove (0), 0);
    EXPECT_EQ (list->getItem (0)->getAsInt(), 3);
}

TEST (ParameterValueList, AssigningAListReportsOneChangeAndCopiesTheItems)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto source = makeParameter (*type, "source");
    auto target = makeParameter (*type, "target");
    for (int i : { 4, 5, 6 })
        source->getValueList()->addInt (i);
    // An item already present tells replacing from appending: appending would give four items
    // instead of three.
    target->getValueList()->addInt (1);

    RecordingListener reports;
    // Added as a direct listener, so the count can be read without running the message loop. It is
    // removed straight after the assignment, which keeps the later edits out of the count.
    target->addListener (&reports, true);
    EXPECT_EQ (target->getValueList()->assignFrom (*source->getValueList()), 0);
    target->removeListener (&reports, true);

    EXPECT_EQ (reports.count(), 1);
    ASSERT_EQ (target->getValueList()->size(), 3);
    EXPECT_EQ (target->getValueList()->getItem (2)->getAsInt(), 6);
    source->getValueList()->getItem (2)->setAsInt (60);
    EXPECT_EQ (target->getValueList()->getItem (2)->getAsInt(), 6); // copies, not shared items

    // Assigning a list to itself keeps its items.
    target->getValueList()->assignFrom (*target->getValueList());
    EXPECT_EQ (target->getValueList()->size(), 3);
}

TEST (ParameterCopy, HasItsOwnChoicesValueListAndValues)
{
    const ParameterTypeInt::Ptr type (new ParameterTypeInt());
    auto source = makeParameter (*type, "source");
    for (int i : { 1, 2, 3 })
        source->getChoices()->addInt (i);
    source->getValueList()->addInt (8);
    source->getMinimum()->setAsInt (1);
    source->getMaximum()->setAsInt (3);
    source->getDefaultValue()->setAsInt (3);
    source->getValue()->setAsInt (2);

    tvnControllableAPI::Parameter::Ptr copy (source->createCopy ("copy", nullptr));
    EXPECT_EQ (copy->getName(), "copy");
    EXPECT_EQ (copy->getType(), type.get());
    ASSERT_EQ (copy->getChoices()->size(), 3);
    // Compares the item objects, not their numbers: the copy's items are equal in value but
    // separate.
    EXPECT_NE (copy->getChoices()->getItem (0), source->getChoices()->getItem (0));
    EXPECT_EQ (copy->getChoices()->getItem (2)->getAsInt(), 3);
    EXPECT_EQ (copy->getValueList()->getItem (0)->getAsInt(), 8);
    EXPECT_EQ (copy->getValue()->getAsInt(), 2);
    // The index counts from zero, so the value 2 among the choices 1, 2, 3 is at 1. It shows that
    // the copied value is matched against the copied choices.
    EXPECT_EQ (copy->getValue()->getChoiceIndex(), 1);
    EXPECT_EQ (copy->getMinimum()->getAsInt(), 1);
    EXPECT_EQ (copy->getMaximum()->getAsInt(), 3);
    EXPECT_EQ (copy->getDefaultValue()->getAsInt(), 3);

    // Changes the copy after all its values were checked, then looks at the source, which would
    // show 3 and a fourth choice if anything were shared.
    copy->getValue()->setAsInt (3);
    copy->getChoices()->addInt (4);
    EXPECT_EQ (source->getValue()->getAsInt(), 2);
    EXPECT_EQ (source->getChoices()->size(), 3);
}
