export { errorText } from './errorText';
export { fileStamp, fileStem } from './files';
export { toCsv, type CsvCell } from './csv';
export { naturalCompare } from './naturalCompare';
