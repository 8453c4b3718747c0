import type { Dialect } from '../bridge';
import { DeviceCatalogue, type DeviceModel, type Vendor } from './catalogue';

export interface Selection {
  manufacturer: string;
  model: string;
  dialect: Dialect;
}

export const defaultSelection: Selection = {
  manufacturer: 'cisco',
  model: 'c1300',
  dialect: 'cisco-cbs',
};

export function vendorOf(manufacturer: string): Vendor {
  return DeviceCatalogue.find((v) => v.id === manufacturer) ?? DeviceCatalogue[0];
}

// The chosen model within the chosen vendor, else that vendor's first.
export function shownModel(sel: Selection): DeviceModel {
  const vendor = vendorOf(sel.manufacturer);
  return vendor.models.find((m) => m.id === sel.model) ?? vendor.models[0];
}

export function chooseManufacturer(sel: Selection, manufacturer: string): Selection {
  const vendor = vendorOf(manufacturer);
  const model = vendor.models.find((m) => m.supported) ?? vendor.models[0];
  return { manufacturer, model: model.id, dialect: model.dialects[0] ?? sel.dialect };
}

export function chooseModel(sel: Selection, modelId: string): Selection {
  const model = vendorOf(sel.manufacturer).models.find((m) => m.id === modelId);
  return { ...sel, model: modelId, dialect: model?.dialects[0] ?? sel.dialect };
}

export function chooseDialect(sel: Selection, dialect: Dialect): Selection {
  return { ...sel, dialect };
}
